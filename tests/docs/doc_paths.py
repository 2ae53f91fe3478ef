"""Fails when a page of the documentation names a file or folder of the
repository that does not exist: every `quoted` token that looks like a path
(it has a "/" or ends in a source file's extension) must exist below the root.

    python3 tests/docs/doc_paths.py <repository root> <page.md>...
"""
import pathlib
import re
import sys

EXTENSIONS = (".h", ".cpp", ".py", ".sh", ".json", ".md", ".cmake", ".txt")


def named_paths(text):
    for token in re.findall(r"`([^`\s]+)`", text):
        token = token.split("(")[0].rstrip(",.")
        if "<" in token or token.startswith(("build/", "-", "/", ".")):
            continue   # a pattern, a built file, an option, an absolute path or an extension
        if "/" in token or token.endswith(EXTENSIONS):
            yield token


def main(root, pages):
    root = pathlib.Path(root)
    missing = []
    for page in pages:
        for path in named_paths(pathlib.Path(page).read_text(encoding="utf-8")):
            if not (root / path).exists():
                missing.append(f"{page}: {path}")
    for line in missing:
        print("names no file of the repository:", line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
