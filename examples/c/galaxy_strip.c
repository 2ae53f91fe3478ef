/*
 * galaxy_strip: paints the galaxies of the states given, side by side, and
 * writes them as a PAM image (RGBA) to standard output.
 *
 *   galaxy_strip SIZE STATE... > strip.pam
 *   galaxy_strip 64 $(seq 1 8) > strip.pam
 *
 * Build it with pkg-config:
 *   cc galaxy_strip.c $(pkg-config --cflags --libs kestrel-galaxy) -o galaxy_strip
 * or with CMake (CMakeLists.txt beside it): find_package(KestrelGalaxy).
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <kestrel_galaxy.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

static int read_number(const char *text, long low, long high, long *value) {
    char *end;
    errno = 0;
    *value = strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && *value >= low && *value <= high;
}

int main(int argc, char **argv) {
    long size, state;
    if (argc < 3 || !read_number(argv[1], 1, KG_MAX_SIZE, &size)) {
        fprintf(stderr, "usage: %s SIZE STATE... > strip.pam (kestrel-galaxy %s)\n", argv[0], kg_version());
        return 64;
    }
    const int count = argc - 2;
    const size_t stride = (size_t)size * 4 * (size_t)count;
    unsigned char *strip = calloc((size_t)size, stride);
    if (!strip) {
        fprintf(stderr, "%s: out of memory\n", argv[0]);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (!read_number(argv[i + 2], 1, KG_MAX_STATE, &state)) {
            fprintf(stderr, "%s: %s is not a state (1 to %d)\n", argv[0], argv[i + 2], KG_MAX_STATE);
            return 64;
        }
        /* Each galaxy goes into its own square of the strip: the stride is the strip's. */
        unsigned char *square = strip + (size_t)i * (size_t)size * 4;
        if (kg_paint_galaxy((int32_t)state, (int32_t)size, (int32_t)size, NULL, square, stride, NULL) != KG_OK) {
            fprintf(stderr, "%s: %s\n", argv[0], kg_last_error());
            return 1;
        }
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    printf("P7\nWIDTH %ld\nHEIGHT %ld\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", size * count, size);
    if (fwrite(strip, stride, (size_t)size, stdout) != (size_t)size || fflush(stdout) != 0) {
        fprintf(stderr, "%s: cannot write the image\n", argv[0]);
        return 1;
    }
    free(strip);
    return 0;
}
