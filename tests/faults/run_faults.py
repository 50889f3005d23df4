#!/usr/bin/env python3
"""Fault runs: every operation that writes, with each system call it makes
on the archive's directory failing once, at each of its occurrences, or the
process killed there.

For an operation, a clean run under strace lists the calls it makes; every
call that touches the work directory (a path in it, or a descriptor of a
file in it) is an injection point.  For each point N of call C the program
runs again on fresh copies of the fixtures:

  error mode  strace -e inject=C:error=E:when=N  (E: ENOSPC for writes,
              EIO for reads, closes, syncs and truncation, EACCES for the rest)
  kill mode   strace -e inject=C:signal=KILL:when=N
  full mode   a full disk from the N-th write on: every write call
              (pwrite64, copy_file_range) from that point fails with ENOSPC

and afterwards the directory must satisfy:

  1. the archive's name holds the archive as it was or the complete result:
     for the operations that replace it, byte for byte one or the other; for
     the ones that edit headers in place, each byte old or new (a complete
     header rewrite) and, for -S, possibly cut at the result's length;
  2. every other file is an input as it was, a file of the clean run's
     result, byte for byte, or -- after a kill only -- a temporary file
     whose name says what it is (.stamper-tmp); no partial copy under a name
     that says it is complete, no temporary file after a run that ended;
  3. the exit status is 0 only when the result equals the clean run's, the
     files' modification times included;
  4. a run that did not complete wrote a message to standard error.

Usage: run_faults.py --stamper BIN --fixtures MAKER [--op NAME ...]
                     [--mode error|kill|full|all] [--known FILE] [--jobs N]
Exit status 0 when every run passed (or failed only as FILE expects), 1
otherwise, 77 when strace cannot trace here (no strace, or ptrace not
permitted).

FILE lists failures that are known and not mended yet, one a line:
"OPERATION MODE CALL" (# starts a comment).  Such a failure is printed as
KNOWN and does not fail the run; a listed line that no longer fails is
printed as FIXED, so that it can be removed.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

# name: (fixture, arguments before the archive path, how the archive changes)
#   "replace": a new file takes the archive's name
#   "in place": headers are written back and the file may be cut
OPERATIONS = {
    "default": ("A.LZH", [], "in place"),
    "stamp": ("A.LZH", ["-t9601020304"], "in place"),
    "touch": ("A.LZH", ["-t"], "in place"),
    "names": ("A.LZH", ["-c", "3", "-C", "7"], "in place"),
    "strip": ("A.LZH", ["-S", "-m", "-p"], "in place"),
    "mac": ("M.LZH", ["-S", "-m", "-p"], "replace"),
    "rename": ("A.LZH", ["-a", "notes.doc.txt", "-b", "renamed.txt"], "replace"),
    "unshell": ("S.EXE", ["-s"], "replace"),
    # The in-place passes over 42 members whose changed headers are written
    # one by one.
    "touch_many": ("L.LZH", ["-t"], "in place"),
    "stamp_many": ("L.LZH", ["-t9601020304"], "in place"),
    "names_many": ("L.LZH", ["-c", "3", "-C", "7"], "in place"),
    "strip_many": ("L.LZH", ["-S"], "in place"),
}

CALLS = {
    "openat": "EACCES", "open": "EACCES", "creat": "EACCES",
    "read": "EIO", "pread64": "EIO", "readv": "EIO", "preadv": "EIO",
    "write": "ENOSPC", "pwrite64": "ENOSPC", "writev": "ENOSPC", "pwritev": "ENOSPC",
    "copy_file_range": "ENOSPC", "sendfile": "ENOSPC",
    "lseek": "EIO", "ftruncate": "EIO", "truncate": "EIO",
    "rename": "EACCES", "renameat": "EACCES", "renameat2": "EACCES",
    "link": "EACCES", "linkat": "EACCES",
    "unlink": "EACCES", "unlinkat": "EACCES",
    "close": "EIO", "fsync": "EIO", "fdatasync": "EIO", "flock": "EIO",
    "fchmod": "EPERM", "fchown": "EPERM",
    "utimensat": "EACCES", "futimesat": "EACCES", "utimes": "EACCES", "utime": "EACCES",
    "newfstatat": "EACCES", "fstat": "EACCES", "stat": "EACCES", "lstat": "EACCES",
    "statx": "EACCES", "readlink": "EACCES",
}

LINE = re.compile(r"^(?:\d+\s+)?([a-z0-9_]+)\(")
TEMPORARY = ".stamper-tmp"
JOURNAL = ".stamper-journal"


def leftover(name):
    return name.endswith(TEMPORARY) or name.endswith(JOURNAL)


def strace_works():
    if shutil.which("strace") is None:
        return False
    r = subprocess.run(["strace", "-f", "-o", os.devnull, "true"], capture_output=True)
    return r.returncode == 0


def fresh_dir(fixtures):
    work = tempfile.mkdtemp(prefix="stamper-faults-")
    r = subprocess.run([fixtures, work], capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("fixture maker failed: " + r.stderr.decode(errors="replace"))
    # A fixed time, so that -t writes the same member stamps in every run.
    for name in os.listdir(work):
        os.utime(os.path.join(work, name), (817400000, 817400000))
    return work


GARBAGE_FILE = re.compile(r"\.\d{3}$")


def snapshot(work):
    """name: (bytes, modification time) of every file but strace's log.  A
    garbage file (NAME.000) has the time it was written, not one the program
    chooses, so its time is not compared."""
    state = {}
    for name in os.listdir(work):
        path = os.path.join(work, name)
        if os.path.isfile(path) and not name.startswith("strace."):
            with open(path, "rb") as f:
                mtime = None if GARBAGE_FILE.search(name) else int(os.stat(path).st_mtime)
                state[name] = (f.read(), mtime)
    return state


def env():
    e = dict(os.environ)
    e["ASAN_OPTIONS"] = "detect_leaks=0:" + e.get("ASAN_OPTIONS", "")
    e.pop("STAMPER", None)
    e["HOME"] = "/nonexistent-home"
    e["TZ"] = "JST-9"
    e["LC_ALL"] = "ja_JP.UTF-8"
    return e


def recover(stamper, work, op):
    """The next run on the archive: a check that changes nothing (-S -e -n),
    which takes the archive's lock and so first undoes a stopped pass and
    removes what stopped runs left."""
    archive = "S.LZH" if op == "unshell" else OPERATIONS[op][0]
    if not os.path.exists(os.path.join(work, archive)):
        return None
    return subprocess.run([stamper, "-S", "-e", "-n", os.path.join(work, archive)], capture_output=True,
                          stdin=subprocess.DEVNULL, env=env(), cwd=work, timeout=60)


def run(stamper, work, op, inject=None):
    fixture, args, _ = OPERATIONS[op]
    log = os.path.join(work, "strace.log")
    cmd = ["strace", "-f", "-y", "-qq", "-o", log, "-e", "trace=" + ",".join(CALLS)]
    for rule in inject or []:
        cmd += ["-e", "inject=" + rule]
    cmd += [stamper] + args + [os.path.join(work, fixture)]
    try:
        r = subprocess.run(cmd, capture_output=True, stdin=subprocess.DEVNULL, env=env(), cwd=work,
                           timeout=60)
    except subprocess.TimeoutExpired as e:
        # A run that does not end is a failure of its own (a lock never
        # given back, say); its files are still checked.
        r = subprocess.CompletedProcess(cmd, -9, e.stdout or b"", (e.stderr or b"") + b"[no end after 60 s]")
    with open(log, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    os.remove(log)
    return r, lines


def injection_points(lines, work):
    """(call, N) for every call of the trace that touches the work directory."""
    seen = {}
    points = []
    for line in lines:
        m = LINE.match(line)
        if not m or m.group(1) not in CALLS:
            continue
        call = m.group(1)
        seen[call] = seen.get(call, 0) + 1
        if work in line:
            points.append((call, seen[call], line[:160], dict(seen)))
    return points


FULL_DISK_CALLS = ("pwrite64", "copy_file_range")


def between(data, old, new):
    """data is old with some bytes replaced by new's (complete header
    rewrites), possibly cut at new's length (a complete trailing cut)."""
    if len(data) not in (len(old), len(new)) or len(new) > len(old):
        return False
    for i, b in enumerate(data):
        if b != old[i] and (i >= len(new) or b != new[i]):
            return False
    return True


def made_files(op, original):
    """Files an operation makes whole before a later step changes them in
    place: name: (as made, as the later step leaves it)."""
    if op != "unshell":
        return {}
    # The plain archive cut out of the self-extracting file, which -S then
    # cuts behind its end mark in place.
    sfx = original["S.EXE"][0]
    return {"S.LZH": sfx[sfx.index(b"-lh") - 2:]}


def check(op, work, original, clean, result, mode, stamper):
    fixture, _, kind = OPERATIONS[op]
    after = snapshot(work)
    journaled = any(name.endswith(JOURNAL) for name in after)
    made = made_files(op, original)
    problems = []
    if result.returncode == -9 and mode != "kill":
        problems.append("the run did not end")
    before = original[fixture][0]
    result_bytes = clean.get(fixture, original[fixture])[0]

    # 1. The archive's name.
    if fixture not in after:
        problems.append("%s is gone" % fixture)
    else:
        data = after[fixture][0]
        if kind == "replace" or not journaled:
            ok = data in (before, result_bytes)
        else:
            # Mixed only while the journal that undoes it is there.
            ok = between(data, before, result_bytes)
        if not ok:
            problems.append("%s holds neither the archive as it was nor the result (%d bytes)"
                            % (fixture, len(data)))

    # 2. Every other file: an input as it was or a file of the result.
    for name, (data, _) in after.items():
        if name == fixture:
            continue
        if name.endswith(TEMPORARY):
            if mode != "kill":
                problems.append("temporary file %s left by a run that ended" % name)
            continue
        if name.endswith(JOURNAL):
            if mode != "kill" and result.returncode == 0:
                problems.append("journal %s left by a run that reported success" % name)
            continue
        if name in original and data == original[name][0]:
            continue
        if name in clean and data == clean[name][0]:
            continue
        if name in made and name in clean and between(data, made[name], clean[name][0]):
            continue
        want = len(clean[name][0]) if name in clean else "none"
        problems.append("partial file %s (%d bytes; complete: %s)" % (name, len(data), want))
    # 3. The next run finds the archive as it was or the result, bytes and
    # times, and removes what was left.
    if not problems:
        again = recover(stamper, work, op)
        if again is not None and again.returncode not in (0, 3):
            problems.append("the next run failed (%d): %s" % (
                again.returncode, again.stderr.decode(errors="replace").strip()[:200]))
        recovered = snapshot(work)
        for name, (data, mtime) in recovered.items():
            if leftover(name):
                if not (op == "unshell" and name.startswith(".S.LZH.") and mode == "kill"):
                    problems.append("%s left after the next run" % name)
                continue
            states = [s for s in (original.get(name), clean.get(name)) if s is not None]
            if name == fixture and (data, mtime) not in states:
                which = ("the result's bytes" if data == result_bytes else
                         "the original bytes" if data == before else "mixed bytes")
                problems.append("after the next run %s holds %s with time %s (original %s, result %s)"
                                % (name, which, mtime, original[fixture][1],
                                   clean.get(fixture, original[fixture])[1]))
    if mode == "kill":
        return problems

    # 4. The exit status: 0 only with the whole result, times included.
    completed = after == clean
    if result.returncode == 0 and not completed:
        differ = sorted(n for n in set(after) | set(clean) if after.get(n) != clean.get(n))
        problems.append("exit status 0 although the result differs from the clean run's: %s"
                        % ", ".join(differ))
    # 5. A message.
    if not completed and not result.stderr.strip():
        problems.append("no message on standard error")
    return problems


def one(stamper, fixtures, op, original, clean, call, n, mode, seen):
    work = fresh_dir(fixtures)
    try:
        if mode == "error":
            inject = ["%s:error=%s:when=%d" % (call, CALLS[call], n)]
        elif mode == "full":
            inject = ["%s:error=ENOSPC:when=%d+" % (other, seen.get(other, 0) + (0 if other == call else 1))
                      for other in FULL_DISK_CALLS]
        else:
            inject = ["%s:signal=KILL:when=%d" % (call, n)]
        result, lines = run(stamper, work, op, inject)
        hit = [l for l in lines if "INJECTED" in l]
        if hit and work not in hit[0]:
            return ("skip", "injection missed the work directory: " + hit[0][:120], "")
        problems = check(op, work, original, clean, result, mode, stamper)
        detail = result.stderr.decode(errors="replace").strip().replace("\n", " | ")[:300]
        return ("fail" if problems else "ok", "; ".join(problems), detail)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--stamper", required=True)
    p.add_argument("--fixtures", required=True)
    p.add_argument("--op", action="append", choices=sorted(OPERATIONS))
    p.add_argument("--mode", choices=["error", "kill", "full", "all"], default="all")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--known")
    p.add_argument("--verbose", action="store_true")
    a = p.parse_args()
    known = set()
    if a.known:
        with open(a.known, encoding="utf-8") as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if len(words) == 3:
                    known.add(tuple(words))
    known_seen = set()
    if not strace_works():
        print("strace is missing or cannot trace here; skipped")
        return 77
    stamper = os.path.abspath(a.stamper)
    fixtures = os.path.abspath(a.fixtures)
    modes = ["error", "kill", "full"] if a.mode == "all" else [a.mode]
    failures = 0
    for op in a.op or sorted(OPERATIONS):
        work = fresh_dir(fixtures)
        try:
            original = snapshot(work)
            result, lines = run(stamper, work, op)
            if result.returncode != 0:
                print("%s: the clean run failed (%d): %s" % (op, result.returncode,
                      result.stderr.decode(errors="replace")))
                failures += 1
                continue
            clean = snapshot(work)
            points = injection_points(lines, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        jobs = [(call, n, text, mode, seen) for mode in modes for call, n, text, seen in points
                if mode != "full" or call in FULL_DISK_CALLS]
        counts = {"ok": 0, "fail": 0, "skip": 0, "known": 0}
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            futures = {pool.submit(one, stamper, fixtures, op, original, clean, call, n, mode, seen):
                       (call, n, text, mode) for call, n, text, mode, seen in jobs}
            for fut in concurrent.futures.as_completed(futures):
                call, n, text, mode = futures[fut]
                verdict, why, detail = fut.result()
                if verdict == "fail" and (op, mode, call) in known:
                    verdict = "known"
                    known_seen.add((op, mode, call))
                counts[verdict] += 1
                if verdict in ("fail", "known") or (a.verbose and verdict == "skip"):
                    print("%s %-6s %s#%d  %s\n    at: %s\n    stderr: %s" % (
                        verdict.upper(), mode, call, n, why, text, detail))
        failures += counts["fail"]
        print("%-8s %4d runs: %d passed, %d failed, %d known, %d skipped (%d injection points)" % (
            op, len(jobs), counts["ok"], counts["fail"], counts["known"], counts["skip"], len(points)))
        for entry in sorted(k for k in known if k[0] == op and k[1] in modes and k not in known_seen):
            print("FIXED  %s %s %s: listed as known but passes; remove it from %s" % (entry + (a.known,)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
