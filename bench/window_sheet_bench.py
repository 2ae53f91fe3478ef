#!/usr/bin/env python3
"""A default sheet in a window, the whole process: the time from launching the
tool to its Out.png in place, against the 3.2 s that the 64 pauses of 50 ms
take alone. The tool runs in a private X server (Xvfb) in a fresh folder with
a fixed seed; what starts it can be given (wine for the Windows build).

    python3 bench/window_sheet_bench.py [--rounds N] [LAUNCHER...] TOOL
    python3 bench/window_sheet_bench.py build/bin/galaxy-sheet
    python3 bench/window_sheet_bench.py wine build/windows/bin/galaxy-sheet.exe
"""
import argparse
import os
import shutil
import signal
import subprocess
import tempfile
import time

PAUSES = 64 * 0.050


def start_display():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        return server, ":" + pipe.readline().strip()


def one_sheet(command, display):
    with tempfile.TemporaryDirectory() as folder:
        settings = os.path.join(folder, "settings.ini")
        with open(settings, "w") as out:
            out.write("Seed = 20261218\n")
        started = time.monotonic()
        errors = open(os.path.join(folder, "stderr.txt"), "w+")
        tool = subprocess.Popen(command + ["-c", settings, "-o", folder], cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=errors, env=dict(os.environ, DISPLAY=display))
        # The file is renamed into place whole: its name appearing is the end.
        sheet = os.path.join(folder, "Out.png")
        while not os.path.exists(sheet):
            if tool.poll() is not None:
                raise SystemExit(f"the tool ended with {tool.returncode} before writing Out.png")
            time.sleep(0.002)
        seconds = time.monotonic() - started
        tool.send_signal(signal.SIGTERM)
        tool.wait()
        errors.seek(0)
        if "without one" in errors.read():
            raise SystemExit("the tool painted without a window")
        return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("command", nargs="+", help="[LAUNCHER...] TOOL")
    args = parser.parse_args()
    # The tool runs in a folder of its own: its path must not depend on this one.
    args.command[-1] = os.path.abspath(args.command[-1])
    if not shutil.which("Xvfb"):
        raise SystemExit("no Xvfb")
    server, display = start_display()
    try:
        one_sheet(args.command, display)   # warms the caches (and Wine's server) once, not counted
        times = [one_sheet(args.command, display) for _ in range(args.rounds)]
    finally:
        server.terminate()
        server.wait()
    print(f"{' '.join(args.command)}: launch to Out.png " + ", ".join(f"{t:.2f}" for t in times) +
          f" s; median {sorted(times)[len(times) // 2]:.2f} s = "
          f"{sorted(times)[len(times) // 2] / PAUSES:.3f} x the 3.2 s of pauses")


if __name__ == "__main__":
    main()
