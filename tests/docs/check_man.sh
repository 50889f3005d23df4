#!/usr/bin/env bash
# Checks the manual pages: groff formats them without a single warning, for
# the default device and for a UTF-8 terminal, man -l renders them without
# warnings at several widths, and every long option of the program's help
# is described in each page.
#
# usage: check_man.sh SOURCE_DIR STAMPER_BINARY
set -uo pipefail
src=$1
binary=$2
if ! command -v groff >/dev/null || ! command -v man >/dev/null; then
  echo "groff or man is not installed: skipped"
  exit 77
fi

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# quiet COMMAND...: the command must succeed and print nothing at all.
quiet() {
  local out
  out=$("$@" 2>&1 >/dev/null) || fail "$* exited with $?"
  [ -z "$out" ] || fail "$* printed:"$'\n'"$out"
}

en=$src/man/stamper.1
ja=$src/man/ja/stamper.1
LC_ALL=C grep -q '[^[:print:][:space:]]' "$en" && fail "$en holds non-ASCII bytes (write them as \\[uXXXX])"
iconv -f UTF-8 -t UTF-8 "$ja" >/dev/null 2>&1 || fail "$ja is not UTF-8"

quiet groff -man -ww -z "$en"
quiet groff -man -ww -z -Tutf8 "$en"
quiet groff -man -ww -z -Kutf8 "$ja"
quiet groff -man -ww -z -Kutf8 -Tutf8 "$ja"
for page in "$en" "$ja"; do
  for width in 60 80 132; do
    for locale in C.UTF-8 C; do
      out=$(LC_ALL=$locale MANWIDTH=$width man --warnings=w -l "$page" 2>&1 >/dev/null)
      [ -z "$out" ] || fail "man -l $page (width $width, $locale) warned:"$'\n'"$out"
    done
  done
  lines=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l)
  [ "$lines" -gt 100 ] || fail "man -l $page rendered only $lines lines"
done

# Every long option that the help lists is in both pages, as \-\-name
# (every hyphen of the name written \-).
options=$("$binary" -h </dev/null 2>/dev/null | grep -o -- '--[a-z_][a-z_-]*[a-z_]' | sort -u)
[ "$(echo "$options" | wc -l)" -ge 26 ] || fail "the help lists too few long options: $options"
for option in $options; do
  name=${option#--}
  pattern='\\-\\-'${name//-/\\\\-}
  for page in "$en" "$ja"; do
    grep -q -- "$pattern" "$page" || fail "$page does not describe $option"
  done
done

[ $failed = 0 ] && echo "manual pages: clean"
exit $failed
