#!/usr/bin/env bash
# The sample archives of examples/ are exactly what the fixture builders
# write today, and nothing else is there.
#
# usage: check_examples_current.sh EXAMPLES_DIR BUILDER...
set -uo pipefail
examples=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for builder in "$@"; do
  "$builder" "$out" || { echo "FAIL: $builder failed"; exit 1; }
done
if diff -r "$examples" "$out" >/dev/null; then
  echo "examples/ matches its builders: $(ls "$out" | tr '\n' ' ')"
  exit 0
fi
echo "FAIL: examples/ differs from what its builders write; rewrite it with:"
for builder in "$@"; do echo "  $(basename "$builder") $examples"; done
diff -r "$examples" "$out"
exit 1
