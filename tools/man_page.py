#!/usr/bin/env python3
"""Writes the man page galaxy-sheet.1 from the tool's own --help text, so that
the two cannot say different things; a test compares the checked-in page with
what this script makes of the built tool's help.

The help text is read as: a first line of description, a "Usage:" line, then
sections headed by an unindented line ending in ":" ("Options:", "Settings:",
...). Inside a section, a line indented by two spaces that is followed by a
line indented by six is a term with its description; "  term   description"
(two or more spaces between) is a term and description on one line; other
indented lines are running text.

Regenerate (from the repository root, after building):
    python3 tools/man_page.py build/bin/galaxy-sheet > docs/galaxy-sheet.1
"""
import re
import subprocess
import sys

# What --help does not say: how the tool ends.
EXIT_STATUS = [
    ("0", "the run ended normally"),
    ("1", "a file could not be written, or Cell Seed, Styles, Hues, Tilt, Palette, Dither or Cells cannot be used"),
    ("2", "no window could be opened for the sheet; nothing was written"),
    ("3", "the window was destroyed from outside or its X display was lost; the sheet being painted is not saved"),
    ("64", "the command line could not be understood; nothing was painted or written"),
    ("66", "the settings file named with -c could not be read; nothing was painted or written"),
    ("73", "the folder named with -o could not be made; nothing was painted or written"),
    ("255", "an error ended the run; its text is on standard error"),
]


def escape(text):
    """Text as troff prints it literally."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def sections(help_text):
    lines = help_text.rstrip("\n").split("\n")
    description, usage = lines[0], lines[1]
    parts, current = [], None
    for line in lines[2:]:
        if line and not line.startswith(" ") and line.endswith(":"):
            current = (line[:-1], [])
            parts.append(current)
        elif current is not None and line.strip():
            current[1].append(line)
    return description, usage, parts


def section_body(body):
    out, prose, i = [], [], 0

    def flush():
        if prose:
            out.append(".PP")
            out.append(escape(" ".join(prose)))
            prose.clear()

    while i < len(body):
        line = body[i]
        following = body[i + 1] if i + 1 < len(body) else ""
        one_line = re.match(r"^  (\S.*?)\s{2,}(\S.*)$", line)
        if following.startswith("      ") and not line.startswith("      "):
            flush()
            text = []
            i += 1
            while i < len(body) and body[i].startswith("      "):
                text.append(body[i].strip())
                i += 1
            out += [".TP", ".B " + escape(line.strip()), escape(" ".join(text))]
            continue
        if one_line:
            flush()
            out += [".TP", ".B " + escape(one_line.group(1)), escape(one_line.group(2))]
        else:
            prose.append(line.strip())
        i += 1
    flush()
    return out


def man_page(help_text, version_text):
    description, usage, parts = sections(help_text)
    name, version = version_text.split()
    summary = description.rstrip(".")
    out = [
        '.TH %s 1 "" "%s" "User Commands"' % (name.upper().replace("-", "\\-"), escape(version_text)),
        ".SH NAME",
        "%s \\- %s" % (escape(name), escape(summary[0].lower() + summary[1:])),
        ".SH SYNOPSIS",
        escape(usage.split(":", 1)[1].strip()),
        ".SH DESCRIPTION",
        escape(description),
    ]
    for title, body in parts:
        out.append(".SH " + escape(title.upper()))
        out += section_body(body)
    out.append(".SH EXIT STATUS")
    for code, meaning in EXIT_STATUS:
        out += [".TP", ".B " + code, escape(meaning)]
    out += [".SH SEE ALSO", "The README file of the package, for the keys at the end of a run and the atlas data."]
    return "\n".join(out) + "\n"


def main(program):
    def run(flag):
        return subprocess.run([program, flag], check=True, capture_output=True, text=True).stdout

    sys.stdout.write(man_page(run("--help"), run("--version").strip()))


if __name__ == "__main__":
    main(sys.argv[1])
