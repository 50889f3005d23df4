# Bash completion for stamper and its other names, trimmer and unshell.
#
# Installed as bash-completion/completions/stamper with trimmer and unshell
# as links to it: bash-completion loads it on the first completion of any of
# the three names.  Plain bash can source it as well; it needs no helper of
# bash-completion and no shell option.
#
# Completed: the options, the levels after -c, -C, --chcase and --convert,
# nothing after -a, -b, --oldfile and --newfile (a member name), after -j
# and --jobs (a count) and after --lock-wait (seconds), and for the
# archive operands directories and the files the program takes: .lzh and .lha
# in any letter case, also .exe, .com, .x and .r for unshell or with -s
# (--unshell) on the line, any file with -f (--force).

_stamper_long_options='--oldfile= --newfile= --chcase= --convert=
  --except_lhd --exam --force --help --ignore --mkbak --no_chtime --put_trash
  --quiet --reverse --recursive --unshell --strip --touch --verbose --version
  --dry-run --files-from= --null --config= --no-config --jobs= --lock-wait='
_stamper_short_options='-0 -a -b -c -C -d -e -f -h -i -j -m -n -p -q -r -R -s -S -t -v -V'

# _stamper_long_name WORD: sets _stamper_name to the name of the long option
# that WORD (--name, maybe abbreviated as the program allows, without =value)
# stands for; empty when WORD names none or several.
_stamper_long_name() {
    local given=${1#--} option
    local -a found=()
    _stamper_name=
    for option in $_stamper_long_options; do
        option=${option#--}
        option=${option%=}
        if [[ $option == "$given" ]]; then
            _stamper_name=$option
            return
        fi
        [[ -n $given && $option == "$given"* ]] && found+=("$option")
    done
    ((${#found[@]} == 1)) && _stamper_name=${found[0]}
}

# _stamper_dequote WORD: sets _stamper_word to WORD as the shell would read
# it, for a word still being typed: an opening quote and backslashes removed.
_stamper_dequote() {
    local word=$1 i
    _stamper_word=
    case $word in
    \'*) _stamper_word=${word:1}; return ;;
    \"*) word=${word:1} ;;
    esac
    for ((i = 0; i < ${#word}; i++)); do
        if [[ ${word:i:1} == \\ ]]; then
            ((i++))
        fi
        _stamper_word+=${word:i:1}
    done
}

_stamper() {
    local command=${1##*/} cur=${COMP_WORDS[COMP_CWORD]}
    local i j word letter options=1 unshell= force= argument_of=
    command=${command,,}
    [[ $command == unshell ]] && unshell=1
    COMPREPLY=()

    # The words before the cursor: which options are set, where the options
    # end, and whether the current word is an option's argument.  bash makes
    # "--chcase=3" three words, "--chcase", "=" and "3", as "=" is in
    # COMP_WORDBREAKS.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        ((options)) || continue
        case $word in
        --)
            options=
            ;;
        --?*)
            _stamper_long_name "${word%%=*}"
            case $_stamper_name in
            unshell) unshell=1 ;;
            force) force=1 ;;
            oldfile | newfile | chcase | convert | touch | jobs | lock-wait)
                if [[ $word == *=* ]]; then
                    :
                elif [[ ${COMP_WORDS[i + 1]} == = ]]; then
                    # --name = value: the value is the word after "=", or the
                    # current word when the cursor is on "=" or right after it.
                    if ((i + 2 >= COMP_CWORD)); then
                        argument_of=$_stamper_name
                    fi
                    ((i += 2))
                elif [[ $_stamper_name != touch ]]; then
                    ((i + 1 == COMP_CWORD)) && argument_of=$_stamper_name
                    ((i++))
                fi
                ;;
            esac
            ;;
        -?*)
            for ((j = 1; j < ${#word}; j++)); do
                letter=${word:j:1}
                case $letter in
                s) unshell=1 ;;
                f) force=1 ;;
                t) break ;;
                [abcCj])
                    if ((j + 1 == ${#word})); then
                        ((i + 1 == COMP_CWORD)) && argument_of=$letter
                        ((i++))
                    fi
                    break
                    ;;
                esac
            done
            ;;
        esac
    done

    # An option argument: cur is the text after "=" when bash split there,
    # or the whole --name=value word when COMP_WORDBREAKS lacks "=".
    local prefix=
    if [[ -z $argument_of && $options && $cur == --*=* ]]; then
        _stamper_long_name "${cur%%=*}"
        argument_of=$_stamper_name
        prefix=${cur%%=*}=
        cur=${cur#*=}
    fi
    [[ $cur == = ]] && cur=
    case $argument_of in
    a | b | j | oldfile | newfile | touch | jobs | lock-wait)
        return 0
        ;;
    c | chcase)
        compopt -o nosort 2>/dev/null
        COMPREPLY=($(compgen -P "$prefix" -W '1 2 3 4 5 6 7 8 9 10 11 12 13 14 15' -- "$cur"))
        return 0
        ;;
    C | convert)
        compopt -o nosort 2>/dev/null
        COMPREPLY=($(compgen -P "$prefix" -W '1 2 3 4 5 6 7' -- "$cur"))
        return 0
        ;;
    ?*)
        return 0
        ;;
    esac

    if [[ $options && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$_stamper_short_options $_stamper_long_options" -- "$cur"))
        if [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]]; then
            compopt -o nospace 2>/dev/null
        fi
        return 0
    fi

    # Archive operands.
    local -a extensions=(lzh lha)
    local file path extension IFS=$'\n'
    [[ $unshell ]] && extensions+=(exe com x r)
    _stamper_dequote "$cur"
    compopt -o filenames 2>/dev/null
    for file in $(compgen -f -- "$_stamper_word"); do
        path=$file
        [[ $path == '~/'* ]] && path=$HOME/${path#'~/'}
        if [[ $force || -d $path ]]; then
            COMPREPLY+=("$file")
            continue
        fi
        for extension in "${extensions[@]}"; do
            if [[ ${file,,} == *."$extension" ]]; then
                COMPREPLY+=("$file")
                break
            fi
        done
    done
    return 0
}

complete -F _stamper stamper trimmer unshell
