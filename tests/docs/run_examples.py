#!/usr/bin/env python3
"""Runs the examples of the README and the manual pages and compares their
output with the text shown there.

Where examples stand:
  - README.md: fenced blocks whose info string is "console";
  - manual pages: .EX/.EE blocks.
In such a block a line that begins with "$ " is a command; the lines after
it, up to the next command or the end of the block, are what it prints
(standard output and standard error together, as a terminal shows them).

Every block runs in a fresh scratch directory that holds a copy of the
sample archives of examples/, in one bash session (so cd, variables and
files carry from one command of a block to the next), with stamper,
trimmer and unshell on PATH, standard input empty, TZ=JST-9, LANG set to
the document's own locale (C for the English documents, ja_JP.UTF-8 for
the Japanese ones: each shows the messages in its own language), and HOME
an empty directory of its own.  These are the conditions the documents
state for their examples.

A block whose commands name the locale en_US.UTF-8 needs that locale on
the machine; where it is not generated, such a block is reported as
skipped and counted apart, and every other block is still compared.
Where it is generated, the block is compared like any other.

usage: run_examples.py --binary STAMPER --examples DIR --document LANG DOCUMENT...
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

MARK = "\x1eEXAMPLE-OUTPUT-%d\x1e"


class Command:
    def __init__(self, doc, line, text):
        self.doc = doc
        self.line = line
        self.text = text
        self.expected = []


def roff_unescape(line):
    """The roff escapes the manual pages use inside examples, as plain text."""
    table = {
        r"\(aq": "'", r"\(ga": "`", r"\(dq": '"', r"\(ti": "~", r"\(ha": "^",
        r"\(rs": "\\", r"\e": "\\", r"\-": "-", r"\&": "", r"\ ": " ", r"\%": "",
    }
    out = []
    i = 0
    while i < len(line):
        named = re.match(r"\\\[u([0-9A-F]{4,6}(?:_[0-9A-F]{4,6})*)\]", line[i:])
        if named:
            out.append(unicodedata.normalize(
                "NFC", "".join(chr(int(code, 16)) for code in named.group(1).split("_"))))
            i += named.end()
            continue
        for escape, text in table.items():
            if line.startswith(escape, i):
                out.append(text)
                i += len(escape)
                break
        else:
            if line[i] == "\\":
                raise ValueError("unknown roff escape in example: " + line[i:i + 4])
            out.append(line[i])
            i += 1
    return "".join(out)


def blocks_of_markdown(doc, lines):
    blocks, current, fence = [], None, None
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if current is None:
            match = re.match(r"^(```+|~~~+)\s*console\s*$", stripped)
            if match:
                current, fence = [], match.group(1)
        elif stripped == fence:
            blocks.append(current)
            current = None
        else:
            current.append((number, line))
    if current is not None:
        raise ValueError("%s: console block not closed" % doc)
    return blocks


def blocks_of_roff(doc, lines):
    blocks, current = [], None
    for number, line in enumerate(lines, 1):
        if current is None:
            if line.startswith(".EX"):
                current = []
        elif line.startswith(".EE"):
            blocks.append(current)
            current = None
        elif line.startswith(".") or line.startswith("'"):
            raise ValueError("%s:%d: request inside an example" % (doc, number))
        else:
            current.append((number, roff_unescape(line)))
    if current is not None:
        raise ValueError("%s: .EX without .EE" % doc)
    return blocks


def commands_of(doc):
    with open(doc, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if doc.endswith(".md"):
        raw = blocks_of_markdown(doc, lines)
    else:
        raw = blocks_of_roff(doc, lines)
    blocks = []
    for block in raw:
        commands = []
        for number, line in block:
            if line.startswith("$ "):
                commands.append(Command(doc, number, line[2:]))
            elif commands:
                commands[-1].expected.append(line)
            elif line.strip():
                raise ValueError("%s:%d: output before the first command" % (doc, number))
        while commands and commands[-1].expected and not commands[-1].expected[-1].strip():
            commands[-1].expected.pop()
        if commands:
            blocks.append(commands)
    return blocks


ENGLISH = "en_US.UTF-8"


def have_locale(name):
    """True when the C library can load the locale NAME (as locale -a lists it)."""
    try:
        listed = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, check=False).stdout.decode()
    except OSError:
        return False

    def norm(locale):
        language, _, codeset = locale.partition(".")
        return language + "." + codeset.lower().replace("-", "")

    return norm(name) in {norm(line.strip()) for line in listed.split("\n") if line.strip()}


def run_block(commands, binary, examples, timeout, lang):
    root = tempfile.mkdtemp(prefix="stamper-docs-")
    try:
        bindir = os.path.join(root, "bin")
        work = os.path.join(root, "work")
        home = os.path.join(root, "home")
        for d in (bindir, work, home):
            os.mkdir(d)
        for name in ("stamper", "trimmer", "unshell"):
            os.symlink(binary, os.path.join(bindir, name))
        for name in sorted(os.listdir(examples)):
            source = os.path.join(examples, name)
            if os.path.isfile(source):
                shutil.copyfile(source, os.path.join(work, name))
        script = []
        for i, command in enumerate(commands):
            # The marker keeps $? of the command before it for "echo $?".
            script.append("__rc=$?; printf '\\n%s\\n'; (exit $__rc)" % (MARK % i))
            script.append(command.text)
        script_path = os.path.join(root, "script.sh")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write("\n".join(script) + "\n")
        env = {
            "PATH": bindir + ":/usr/local/bin:/usr/bin:/bin",
            "TZ": "JST-9",
            "LANG": lang,
            "HOME": home,
        }
        try:
            done = subprocess.run(["bash", "--noprofile", "--norc", script_path], cwd=work,
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=timeout)
            output = done.stdout.decode("utf-8", errors="backslashreplace")
        except subprocess.TimeoutExpired as e:
            output = (e.stdout or b"").decode("utf-8", errors="backslashreplace")
            output += "\n[no end after %d s]\n" % timeout
        results = []
        for i, command in enumerate(commands):
            start = output.find(MARK % i + "\n")
            if start < 0:
                results.append(None)
                continue
            start += len(MARK % i) + 1
            end = output.find("\n" + MARK % (i + 1), start)
            chunk = output[start:] if end < 0 else output[start:end]
            if chunk.endswith("\n"):
                chunk = chunk[:-1]
            results.append(chunk.split("\n") if chunk else [])
        return results
    finally:
        shutil.rmtree(root, ignore_errors=True)


def show(lines):
    return "".join("    | %s\n" % line.replace("\t", "<TAB>") for line in lines) or "    (nothing)\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--document", nargs=2, action="append", required=True,
                        metavar=("LANG", "DOCUMENT"),
                        help="a document and the locale its examples were run in")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)

    checked = failed = skipped = 0
    english = have_locale(ENGLISH)
    for lang, doc in args.document:
        try:
            blocks = commands_of(doc)
        except ValueError as e:
            print("FAIL %s" % e)
            failed += 1
            continue
        if not blocks:
            print("FAIL %s: no examples found" % doc)
            failed += 1
            continue
        for commands in blocks:
            if not english and any(ENGLISH in command.text for command in commands):
                skipped += len(commands)
                print("SKIP %s:%d: the locale %s is not generated on this machine"
                      % (doc, commands[0].line, ENGLISH))
                continue
            results = run_block(commands, binary, os.path.abspath(args.examples), args.timeout,
                                lang)
            for command, actual in zip(commands, results):
                checked += 1
                if actual == command.expected:
                    continue
                failed += 1
                print("FAIL %s:%d: $ %s" % (command.doc, command.line, command.text))
                print("  documented:\n" + show(command.expected), end="")
                print("  printed:\n" + (show(actual) if actual is not None else "    (did not run)\n"),
                      end="")
    print("%d documented commands checked, %d differ" % (checked, failed)
          + (", %d skipped (no %s locale)" % (skipped, ENGLISH) if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
