#!/usr/bin/env bash
# Checks an installed tree (a DESTDIR of cmake --install, or a Debian package
# unpacked with dpkg -x): the program and its two links, the manual pages
# and their links, the sample archives, and that the installed program runs.
#
# usage: check_tree.sh PREFIX_DIR   (the directory that holds bin/ and share/)
set -uo pipefail
prefix=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ -x "$prefix/bin/stamper" ] && [ ! -L "$prefix/bin/stamper" ] || fail "bin/stamper is not an executable file"
for name in trimmer unshell; do
  [ -L "$prefix/bin/$name" ] && [ "$(readlink "$prefix/bin/$name")" = stamper ] ||
    fail "bin/$name is not a link to stamper"
done
for dir in share/man/man1 share/man/ja/man1; do
  [ -f "$prefix/$dir/stamper.1" ] && [ ! -L "$prefix/$dir/stamper.1" ] || fail "$dir/stamper.1 is missing"
  for name in trimmer unshell; do
    [ -L "$prefix/$dir/$name.1" ] && [ "$(readlink "$prefix/$dir/$name.1")" = stamper.1 ] ||
      fail "$dir/$name.1 is not a link to stamper.1"
  done
done
cmp -s "$prefix/share/man/man1/stamper.1" "$(dirname "$0")/../../man/stamper.1" ||
  fail "share/man/man1/stamper.1 differs from man/stamper.1"
cmp -s "$prefix/share/man/ja/man1/stamper.1" "$(dirname "$0")/../../man/ja/stamper.1" ||
  fail "share/man/ja/man1/stamper.1 differs from man/ja/stamper.1"
for sample in sample.lzh garbage.lzh mac.lzh sfx.exe names.lzh; do
  [ -f "$prefix/share/doc/stamper/examples/$sample" ] || fail "share/doc/stamper/examples/$sample is missing"
done
[ -f "$prefix/share/doc/stamper/README.md" ] || fail "share/doc/stamper/README.md is missing"

# The manual page links render as the page itself.
if command -v man >/dev/null; then
  for dir in share/man/man1 share/man/ja/man1; do
    want=$(MANWIDTH=80 man -l "$prefix/$dir/stamper.1" 2>&1)
    got=$(MANWIDTH=80 man -l "$prefix/$dir/unshell.1" 2>&1)
    [ -n "$want" ] && [ "$want" = "$got" ] || fail "man -l $dir/unshell.1 does not show stamper(1)"
  done
fi

# The installed program runs under each of its names: -V prints the banner
# and ends with status 255.
for name in stamper trimmer unshell; do
  out=$("$prefix/bin/$name" -V 2>&1)
  status=$?
  [ $status = 255 ] || fail "$name -V ended with $status"
  case $out in
    "stamper version "*) ;;
    *) fail "$name -V printed: $out" ;;
  esac
done

[ $failed = 0 ] && echo "installed tree $prefix: complete"
exit $failed
