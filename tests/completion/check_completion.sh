#!/usr/bin/env bash
# Runs the bash completion of stamper for typed command lines and compares
# the candidates, sorted, with the expected ones.  The lines are cut into
# COMP_WORDS the way bash cuts them with its default COMP_WORDBREAKS: at
# blanks outside quotes, the quotes and backslashes kept, and "=" as a word
# of its own ("--chcase=1" is "--chcase" "=" "1").
#
# usage: check_completion.sh COMPLETION_FILE
set -uo pipefail
completion=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# shellcheck source=/dev/null
. "$completion" || { echo "FAIL: $completion does not load"; exit 1; }

# Outside a completion compopt cannot run; record what it was asked for.
compopt() { local IFS=' '; compopt_words+=" $*"; }

# candidates LINE: prints the sorted candidates for LINE with the cursor at
# its end, then the compopt options set, as "| -o nospace".
split_equals=1
candidates() {
    local line=$1 word= function char quote= i
    local -a words=()
    # The words keep their quotes and backslashes, as in COMP_WORDS.
    for ((i = 0; i < ${#line}; i++)); do
        char=${line:i:1}
        if [[ -n $quote ]]; then
            [[ $char == "$quote" ]] && quote=
        elif [[ $char == \\ ]]; then
            char+=${line:i+1:1}
            ((i++))
        elif [[ $char == [\'\"] ]]; then
            quote=$char
        elif [[ $char == ' ' ]]; then
            [[ -n $word ]] && words+=("$word")
            word=
            continue
        elif [[ $char == = ]] && ((split_equals)); then
            [[ -n $word ]] && words+=("$word")
            words+=(=)
            word=
            continue
        fi
        word+=$char
    done
    words+=("$word")
    [[ ${words[-1]} == '' && ${words[-2]-} == = && $line != *' ' ]] && unset 'words[-1]'
    function=$(complete -p "${words[0]}" 2>/dev/null | sed -n 's/.*-F \([^ ]*\).*/\1/p')
    [ -n "$function" ] || { echo "no completion for ${words[0]}"; return; }
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    compopt_words=
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    "$function" "${words[0]}" "${COMP_WORDS[COMP_CWORD]}" "$prev"
    local sorted
    sorted=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
    echo "${sorted% }|$compopt_words"
}

# expect LINE CANDIDATES [COMPOPT]
expect() {
    local got want="$2|${3:+ $3}"
    got=$(candidates "$1")
    [ "$got" = "$want" ] || fail "'$1': got '$got', want '$want'"
}

all_options='--chcase= --config= --convert= --dry-run --exam --except_lhd --files-from= --force --help --ignore --jobs= --lock-wait= --mkbak --newfile= --no-config --no_chtime --null --oldfile= --put_trash --quiet --recursive --reverse --strip --touch --unshell --verbose --version -0 -C -R -S -V -a -b -c -d -e -f -h -i -j -m -n -p -q -r -s -t -v'
levels='1 10 11 12 13 14 15 2 3 4 5 6 7 8 9'

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.LZH a.lha a.Lzh a.txt a.EXE a.com a.X a.r 'a b.lzh' .a.lzh
mkdir adir

# Options.
expect 'stamper --ver' '--verbose --version'
expect 'stamper --dr' '--dry-run'
expect 'stamper --chc' '--chcase=' '-o nospace'
expect 'stamper --re' '--recursive --reverse'
expect 'stamper -' "$all_options"
expect 'stamper -v -' "$all_options"
expect 'stamper -- -' ''  '-o filenames'

# Option arguments: levels, and nothing for a member name.
expect 'stamper -c ' "$levels" '-o nosort'
expect 'stamper -vc 1' '1 10 11 12 13 14 15' '-o nosort'
expect 'stamper --chcase=1' '1 10 11 12 13 14 15' '-o nosort'
expect 'stamper --convert=' '1 2 3 4 5 6 7' '-o nosort'
expect 'stamper --conv ' '1 2 3 4 5 6 7' '-o nosort'
expect 'stamper -C ' '1 2 3 4 5 6 7' '-o nosort'
expect 'stamper -a ' ''
expect 'stamper -j ' ''
expect 'stamper --jobs=' ''
expect 'stamper --lock-wait=' ''
expect 'stamper --lock-wait 5 a' 'a b.lzh a.LZH a.Lzh a.lha adir' '-o filenames'
expect 'stamper -vj 4 a' 'a b.lzh a.LZH a.Lzh a.lha adir' '-o filenames'
expect 'stamper --oldfile a' ''
expect 'stamper --newfile=a' ''
expect 'stamper -c3 a' 'a b.lzh a.LZH a.Lzh a.lha adir' '-o filenames'
expect 'stamper -a old -b new a' 'a b.lzh a.LZH a.Lzh a.lha adir' '-o filenames'

# Archive operands, by the name the program runs under and its options.
expect 'stamper a' 'a b.lzh a.LZH a.Lzh a.lha adir' '-o filenames'
expect 'trimmer a' 'a b.lzh a.LZH a.Lzh a.lha adir' '-o filenames'
expect 'unshell a' 'a b.lzh a.EXE a.LZH a.Lzh a.X a.com a.lha a.r adir' '-o filenames'
expect 'stamper -vs a' 'a b.lzh a.EXE a.LZH a.Lzh a.X a.com a.lha a.r adir' '-o filenames'
expect 'stamper --unsh a' 'a b.lzh a.EXE a.LZH a.Lzh a.X a.com a.lha a.r adir' '-o filenames'
expect 'stamper -as a' 'a b.lzh a.LZH a.Lzh a.lha adir' '-o filenames'
expect 'stamper -- -s a' 'a b.lzh a.LZH a.Lzh a.lha adir' '-o filenames'
expect 'stamper -f a' 'a b.lzh a.EXE a.LZH a.Lzh a.X a.com a.lha a.r a.txt adir' '-o filenames'
expect 'stamper a\ b' 'a b.lzh' '-o filenames'
expect "stamper 'a b" 'a b.lzh' '-o filenames'
expect 'stamper ad' 'adir' '-o filenames'

# With "=" left out of COMP_WORDBREAKS the option and its value are one word.
split_equals=0
expect 'stamper --chcase=1' '--chcase=1 --chcase=10 --chcase=11 --chcase=12 --chcase=13 --chcase=14 --chcase=15' '-o nosort'
expect 'stamper --oldfile=' ''

[ $failed = 0 ] && echo "bash completion: as expected"
exit $failed
