#!/usr/bin/python3
"""Writes small seed PNGs for png_fuzz into the given folder (Debian's python3-pil).

    /usr/bin/python3 tests/fuzz/png_fuzz_seeds.py tests/fuzz/corpus/png
"""
import os
import sys

from PIL import Image


def pattern(mode, size=(7, 5)):
    image = Image.new(mode, size)
    pixels = image.load()
    for y in range(size[1]):
        for x in range(size[0]):
            if mode == '1':
                pixels[x, y] = (x + y) % 2
            elif mode == 'L':
                pixels[x, y] = (x * 37 + y * 11) % 256
            elif mode == 'P':
                pixels[x, y] = (x + y) % 4
            elif mode == 'LA':
                pixels[x, y] = ((x * 37) % 256, (y * 50) % 256)
            elif mode == 'RGB':
                pixels[x, y] = (x * 30 % 256, y * 40 % 256, (x ^ y) * 9 % 256)
            elif mode == 'RGBA':
                pixels[x, y] = (x * 30 % 256, y * 40 % 256, (x ^ y) * 9 % 256, (x * y * 13) % 256)
            elif mode == 'I;16':
                pixels[x, y] = (x * 4000 + y * 300) % 65536
    return image


def main(folder):
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)
    pattern('1').save(path('grey1.png'))
    pattern('L').save(path('grey8.png'))
    pattern('L', (40, 33)).save(path('grey-big.png'))
    pattern('I;16').save(path('grey16.png'))
    pattern('LA').save(path('greyalpha.png'))
    pattern('RGB').save(path('rgb.png'))
    pattern('RGB').save(path('rgb-trns.png'), transparency=(0, 0, 0))
    pattern('RGBA').save(path('rgba.png'))
    pattern('RGBA').save(path('rgba-interlaced.png'), interlace=1)
    palette = pattern('P')
    palette.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9])
    palette.save(path('palette.png'))
    palette.save(path('palette-trns.png'), transparency=bytes([0, 128]))


if __name__ == '__main__':
    main(sys.argv[1])
