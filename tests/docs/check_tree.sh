#!/usr/bin/env bash
# Checks an installed tree (a DESTDIR of cmake --install, or a Debian package
# unpacked with dpkg -x): the program and its two links, the compressed
# manual pages and their links, the documentation (the README and the
# changelog compressed, copyright, sample archives), the bash completion, the modes, that nothing
# else is there, and that the installed program runs.  Message catalogs
# (share/locale/*/LC_MESSAGES/stamper.mo) are taken when present.
#
# usage: check_tree.sh PREFIX_DIR   (the directory that holds bin/ and share/)
set -uo pipefail
prefix=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# link NAME TARGET: NAME is a symbolic link to TARGET (in its directory).
link() {
  [ -L "$prefix/$1" ] && [ "$(readlink "$prefix/$1")" = "$2" ] || fail "$1 is not a link to $2"
}

# gzipped FILE SOURCE: FILE is SOURCE compressed as gzip -n -9 makes it: no
# file name and no time in the header, the best-compression flag set.
gzipped() {
  local file=$prefix/$1 header
  [ -f "$file" ] && [ ! -L "$file" ] || { fail "$1 is missing"; return; }
  gzip -dc "$file" 2>/dev/null | cmp -s - "$2" || fail "$1 is not ${2#"$source_dir"/} compressed"
  # Bytes 3 to 8: flags, time (4 bytes), extra flags (2: best compression).
  header=$(od -An -tu1 -j3 -N6 "$file" | tr -s ' ')
  [ "$header" = " 0 0 0 0 0 2" ] || fail "$1 has a gzip header of a name, a time or a lower level:$header"
}

# The program and its names.
[ -x "$prefix/bin/stamper" ] && [ ! -L "$prefix/bin/stamper" ] || fail "bin/stamper is not an executable file"
link bin/trimmer stamper
link bin/unshell stamper

# The manual pages, compressed, with the other names as links.
gzipped share/man/man1/stamper.1.gz "$source_dir/man/stamper.1"
gzipped share/man/ja/man1/stamper.1.gz "$source_dir/man/ja/stamper.1"
for dir in share/man/man1 share/man/ja/man1; do
  link $dir/trimmer.1.gz stamper.1.gz
  link $dir/unshell.1.gz stamper.1.gz
done

# The documentation.
doc=share/doc/stamper
for sample in sample.lzh garbage.lzh mac.lzh sfx.exe names.lzh; do
  [ -f "$prefix/$doc/examples/$sample" ] || fail "$doc/examples/$sample is missing"
done
gzipped $doc/README.md.gz "$source_dir/README.md"
gzipped $doc/changelog.gz "$source_dir/packaging/changelog"
copyright=$prefix/$doc/copyright
if [ -f "$copyright" ]; then
  head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$doc/copyright does not start with the DEP-5 Format line"
  grep -qx 'License: Expat' "$copyright" || fail "$doc/copyright names no Expat (MIT) licence"
  # The standalone licence paragraph (the last "License: Expat") is LICENSE
  # from "Permission" on, indented, with "." for the blank lines.
  cmp -s <(awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' "$copyright" |
      sed 's/^ //; s/^\.$//') \
    <(sed -n '/^Permission/,$p' "$source_dir/LICENSE") ||
    fail "the licence text in $doc/copyright is not the one of LICENSE"
else
  fail "$doc/copyright is missing"
fi

# The bash completion: one file, loaded under each of the three names.
completions=share/bash-completion/completions
[ -f "$prefix/$completions/stamper" ] && [ ! -L "$prefix/$completions/stamper" ] ||
  fail "$completions/stamper is missing"
link $completions/trimmer stamper
link $completions/unshell stamper
if command -v bash >/dev/null; then
  for name in stamper trimmer unshell; do
    got=$(bash --norc --noprofile -c '. "$1" && complete -p "$2"' - "$prefix/$completions/$name" $name 2>&1)
    [ "$got" = "complete -F _stamper $name" ] || fail "$completions/$name does not complete $name: $got"
  done
fi

# Message catalogs, when the tree has them: GNU .mo files.
catalogs=$(cd "$prefix" && find share/locale -type f 2>/dev/null)
for catalog in $catalogs; do
  case $catalog in
    share/locale/*/LC_MESSAGES/stamper.mo)
      magic=$(od -An -tx1 -N4 "$prefix/$catalog" | tr -d ' ')
      [ "$magic" = de120495 ] || [ "$magic" = 950412de ] || fail "$catalog is not a message catalog" ;;
  esac
done

# Nothing else is installed.
expected="bin/stamper bin/trimmer bin/unshell
share/man/man1/stamper.1.gz share/man/man1/trimmer.1.gz share/man/man1/unshell.1.gz
share/man/ja/man1/stamper.1.gz share/man/ja/man1/trimmer.1.gz share/man/ja/man1/unshell.1.gz
$doc/README.md.gz $doc/copyright $doc/changelog.gz
$doc/examples/sample.lzh $doc/examples/garbage.lzh $doc/examples/mac.lzh
$doc/examples/sfx.exe $doc/examples/names.lzh
$completions/stamper $completions/trimmer $completions/unshell"
extra=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort |
  LC_ALL=C comm -23 - <(printf '%s\n' $expected | LC_ALL=C sort) |
  grep -Ev '^share/locale/[^/]+/LC_MESSAGES/stamper\.mo$')
[ -z "$extra" ] || fail "installed but not expected:"$'\n'"$extra"

# Modes: directories and the program 0755, every other file 0644.
modes=$(cd "$prefix" && find . \( -type d ! -perm 755 \) -o \( -type f ! -path ./bin/stamper ! -perm 644 \) \
  -o \( -path ./bin/stamper ! -perm 755 \))
[ -z "$modes" ] || fail "wrong modes (want 0755 for directories and bin/stamper, 0644 else):"$'\n'"$modes"

# The manual page links render as the page itself.
if command -v man >/dev/null; then
  for dir in share/man/man1 share/man/ja/man1; do
    want=$(MANWIDTH=80 man -l "$prefix/$dir/stamper.1.gz" 2>&1)
    got=$(MANWIDTH=80 man -l "$prefix/$dir/unshell.1.gz" 2>&1)
    [ -n "$want" ] && [ "$want" = "$got" ] || fail "man -l $dir/unshell.1.gz does not show stamper(1)"
  done
fi

# The installed program runs under each of its names: -V prints the banner
# and ends with status 0.
for name in stamper trimmer unshell; do
  out=$("$prefix/bin/$name" -V 2>&1)
  status=$?
  [ $status = 0 ] || fail "$name -V ended with $status"
  case $out in
    "stamper version "*) ;;
    *) fail "$name -V printed: $out" ;;
  esac
done

[ $failed = 0 ] && echo "installed tree $prefix: complete"
exit $failed
