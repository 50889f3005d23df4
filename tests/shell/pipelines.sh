#!/usr/bin/env bash
# The program in the pipelines users build around it: xargs -0 -P and GNU
# parallel over a tree whose archives are listed twice (the runs meet on
# the same archives: one writer at a time, every archive the complete
# result), find -exec ... +, set -e scripts that stop or go on as the
# statuses 0, 1 and 3 say, and --dry-run's status 4 in if conditions.
#
# The archives are copies of the sample archives (examples/, written by the
# fixture builder): garbage.lzh is sample.lzh with XMODEM filler behind its
# end mark, so after -S every copy is sample.lzh byte for byte, with the
# time of its newest member.
#
# usage: pipelines.sh STAMPER EXAMPLES_DIR
set -uo pipefail
stamper=$(realpath "$1")
examples=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/home"
for name in stamper trimmer unshell; do ln -s "$stamper" "$work/bin/$name"; done
export PATH="$work/bin:$PATH" TZ=JST-9 LANG=C HOME="$work/home"
unset STAMPER POSIXLY_CORRECT LANGUAGE LC_ALL LC_MESSAGES
cd "$work" || exit 1

passed=0
failed=0
skipped=0
check() {  # check WHAT CONDITION...: one assertion
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $what"
  fi
}
same() { [ "$1" = "$2" ] || { printf '  want: %q\n  got:  %q\n' "$2" "$1"; false; }; }
# quiet OUT ERR: nothing on standard output, and on standard error at most
# the word that a run waits for another one holding an archive's lock (the
# archive's name may hold a line end).
quiet() {
  same "$(cat "$1"; sed -z 's/stamper: [^\t]*\t : Another run is working on the archive; waiting for it\.\n//g' "$2")" ""
}

# The time every archive has after its run: the newest member's.
cp "$examples/sample.lzh" reference.lzh
stamper reference.lzh
want_time=$(stat -c %Y reference.lzh)

# tree DIR: copies of garbage.lzh in nested directories, with names that
# hold a blank and a line end, beside files that are no archives.
tree() {
  local dir=$1 i
  mkdir -p "$dir/a/b" "$dir/with blank" "$dir/c"
  for i in 1 2 3 4 5 6; do
    cp "$examples/garbage.lzh" "$dir/a/g$i.lzh"
    cp "$examples/garbage.lzh" "$dir/a/b/G$i.LZH"
    cp "$examples/garbage.lzh" "$dir/with blank/x $i.lzh"
    cp "$examples/garbage.lzh" "$dir/c/$i.lha"
  done
  cp "$examples/garbage.lzh" "$dir/c/new"$'\n'"line.lzh"
  echo notes > "$dir/a/README"
}

# complete DIR: every archive of the tree is sample.lzh with the newest
# member's time, and nothing but the archives and the README is there.
complete() {
  local dir=$1 file bad=0
  while IFS= read -r -d '' file; do
    if ! cmp -s "$file" "$examples/sample.lzh" || [ "$(stat -c %Y "$file")" != "$want_time" ]; then
      echo "  not the complete result: $file"
      bad=1
    fi
  done < <(find "$dir" -type f \( -iname '*.lzh' -o -iname '*.lha' \) -print0)
  local others
  others=$(find "$dir" -type f ! -iname '*.lzh' ! -iname '*.lha' ! -name README)
  [ -z "$others" ] || { echo "  left beside the archives: $others"; bad=1; }
  [ $bad = 0 ]
}

# listed_twice DIR: the archives of the tree, NUL-separated, each twice in
# a row, so that one run meets an archive twice and two runs at once meet
# on the same archive.
listed_twice() {
  local file
  find "$1" -type f \( -iname '*.lzh' -o -iname '*.lha' \) -print0 |
    while IFS= read -r -d '' file; do printf '%s\0%s\0' "$file" "$file"; done
}

# xargs -0 -P 4 over overlapping lists: every archive done once, status 0.
tree x
listed_twice x > x.list
xargs -0 -n 3 -P 4 stamper -S < x.list > x.out 2> x.err
check "xargs -P 4 over a tree listed twice ends with 0" same "$?" 0
check "xargs -P 4: nothing said but waits" quiet x.out x.err
check "xargs -P 4: every archive the complete result" complete x

# A broken archive among them: xargs goes on past its status 1 (123 at the
# end, not the 255 that would stop it) and every other archive is done.
tree y
head -c 100 "$examples/sample.lzh" > y/a/cut.lzh
cp y/a/cut.lzh cut.copy
listed_twice y > y.list
xargs -0 -n 2 -P 4 stamper -S < y.list > y.out 2> y.err
check "xargs with a broken archive ends with 123" same "$?" 123
check "the broken archive is named" grep -q 'y/a/cut.lzh	 : Archive is truncated\.$' y.err
grep -v 'y/a/cut.lzh	 : Archive is truncated\.$' y.err > y.others
check "nothing else said but waits" quiet y.out y.others
check "the broken archive is as it was" cmp -s y/a/cut.lzh cut.copy
rm y/a/cut.lzh
check "xargs with a broken archive: every other archive done" complete y

# GNU parallel: two jobs at once on this machine (":" is the local host of
# --sshlogin).
if command -v parallel >/dev/null; then
  tree p
  listed_twice p > p.list
  parallel --will-cite --sshlogin 2/: -0 -X -N 3 stamper -S :::: p.list > p.out 2> p.err
  check "parallel with two local jobs ends with 0" same "$?" 0
  check "parallel: nothing said but waits" quiet p.out p.err
  check "parallel: every archive the complete result" complete p

  # The README's command, once for each of two trees that overlap, as two
  # hosts sharing a file system would run it.
  tree q
  parallel --will-cite --sshlogin 2/: \
    'find {} \( -iname "*.lzh" -o -iname "*.lha" \) -print0 | xargs -0 -r stamper -S' ::: q q/a \
    > q.out 2> q.err
  check "parallel over overlapping trees ends with 0" same "$?" 0
  check "parallel over overlapping trees: nothing said but waits" quiet q.out q.err
  check "parallel over overlapping trees: every archive the complete result" complete q
else
  echo "SKIP: GNU parallel is not installed (apt-get install parallel): its runs are not tested"
  skipped=$((skipped + 1))
fi

# find -exec ... +: the status comes through find.
tree f
find f -type f \( -iname '*.lzh' -o -iname '*.lha' \) -exec stamper -S {} +
check "find -exec + ends with 0" same "$?" 0
check "find -exec +: every archive the complete result" complete f
# A program named .lzh is no archive: stamper ends with 3, find with 1.
cp "$examples/sfx.exe" f/a/program.lzh
find f -type f -iname '*.lzh' -exec stamper {} + 2> f.err
check "find -exec + with a file that is no archive ends with 1" same "$?" 1
check "find -exec +: the file named" same "$(cat f.err)" "stamper: f/a/program.lzh	 : Not an LZH file; ignored."

# set -e scripts: 0 goes on; 1 and 3 stop the script, and a named path that
# is ignored says why on standard error.
cp "$examples/sample.lzh" "$examples/garbage.lzh" .
echo hello > notes.txt
cp cut.copy cut.lzh
script() { bash -c "set -e; $1; echo went on" > s.out 2> s.err; }
script 'stamper sample.lzh'
check "set -e: status 0 goes on" same "$?:$(cat s.out s.err)" "0:went on"
script 'stamper --help > /dev/null'
check "set -e: the help goes on" same "$?:$(cat s.out s.err)" "0:went on"
script 'stamper cut.lzh'
check "set -e: a failure stops it with 1" same "$?:$(cat s.out)" "1:"
check "set -e: the failure said" same "$(cat s.err)" "stamper: cut.lzh	 : Archive is truncated."
script 'stamper notes.txt sample.lzh'
check "set -e: an ignored path stops it with 3" same "$?:$(cat s.out)" "3:"
check "set -e: the ignored path says why" same "$(cat s.err)" "stamper: notes.txt	 : Extension is not LZH; ignored."
script 'stamper notes.txt cut.lzh sample.lzh'
check "set -e: a failure outranks an ignored path" same "$?" 1
script 'stamper notes.txt || [ $? = 3 ]'
check "set -e: status 3 taken as a skip" same "$?:$(cat s.out)" "0:went on"

# --dry-run in if conditions: 4 while a change would be made, writing
# nothing; 0 once there is none.
before=$(stat -c %Y garbage.lzh)
cat > check.sh <<'EOF'
if stamper --dry-run -S garbage.lzh > /dev/null; then
  echo clean
else
  status=$?
  if [ $status = 4 ]; then echo "would change"; else echo "failed $status"; fi
fi
EOF
check "dry run: 4 in the condition" same "$(bash check.sh)" "would change"
check "dry run: the archive unchanged" cmp -s garbage.lzh "$examples/garbage.lzh"
check "dry run: its time unchanged" same "$(stat -c %Y garbage.lzh)" "$before"
check "dry run: no file made" same "$(ls garbage.*)" "garbage.lzh"
stamper -S garbage.lzh
check "dry run after the run: 0" same "$(bash check.sh)" "clean"
check "dry run: a broken archive fails" same "$(stamper --dry-run -S cut.lzh 2> /dev/null; echo $?)" 1
script 'stamper --dry-run sample.lzh'
check "set -e: a dry run that finds nothing goes on" same "$?:$(cat s.out s.err)" "0:went on"

echo "pipelines: $passed passed, $failed failed, $skipped skipped"
[ $failed = 0 ]
