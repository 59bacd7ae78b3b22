# SPDX-License-Identifier: MIT
# bash completion for s98tag: commands, each command's options, the character set, --field
# and --case values, the pattern tokens of --pattern= and --from-name=, and file names.

_s98tag_fields='title artist game year genre comment copyright s98by system'
_s98tag_tokens='%title% %artist% %game% %year% %genre% %comment% %copyright% %s98by% %system%'

# Completes the token being typed at the end of a pattern, or offers the tokens after a
# pattern's text.
_s98tag_pattern() {
    local text=$1 tokens=$2 head partial token
    local percents=${text//[!%]/}
    if (( ${#percents} % 2 == 0 )); then
        # No token open: one may start at the end.
        head=$text partial=%
    else
        head=${text%\%*} partial=%${text##*%}
    fi
    for token in $tokens; do
        [[ $token == "$partial"* ]] && COMPREPLY+=("$head$token")
    done
    compopt -o nospace 2>/dev/null
}

_s98tag() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()

    # The command: the first word after the program that is not an option.
    local command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            show | set | recode | remove | rename | export | import | replace | format | tidy | paste)
                command=${COMP_WORDS[i]}; break ;;
        esac
    done

    # "--option=value" reaches here as one word, or as "--option" "=" "value" when "=" breaks
    # words (bash's default).
    local option= value=
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*} value=${cur#*=}
    elif [[ $cur == = ]]; then
        option=$prev value=
    elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD-2]} value=$cur
    elif [[ $prev == @(-o|--output|--files-from|--from) ]]; then
        option=$prev value=$cur
    fi
    local prefix=
    [[ $cur == --*=* ]] && prefix=${option}=

    # paste's --from names a list file; recode's a character set.
    [[ $option == --from && $command == paste ]] && option=--list
    if [[ -n $option ]]; then
        case $option in
            --charset | --from | --to)
                local word
                for word in ANSI UTF-8; do
                    [[ $word == "$value"* ]] && COMPREPLY+=("$prefix$word")
                done
                return ;;
            --pattern)
                if [[ $command == format ]]; then
                    _s98tag_pattern "$value" "$_s98tag_tokens %n% %02n%"
                else
                    _s98tag_pattern "$value" "$_s98tag_tokens"
                fi
                COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
                return ;;
            --from-name)
                _s98tag_pattern "$value" "$_s98tag_tokens %*%"
                COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
                return ;;
            --field)
                # A list for replace and tidy: the names after the last comma.
                local words=$_s98tag_fields head= word
                if [[ $command == @(replace|tidy) ]]; then
                    words="$words all"
                    [[ $value == *,* ]] && head=${value%,*},
                fi
                for word in $words; do
                    [[ $head$word == "$value"* ]] && COMPREPLY+=("$prefix$head$word")
                done
                return ;;
            --case)
                local word
                for word in upper lower words; do
                    [[ $word == "$value"* ]] && COMPREPLY+=("$prefix$word")
                done
                return ;;
            --find | --with | --start)
                return ;;
            -o | --output | --files-from | --list)
                compopt -o filenames 2>/dev/null
                local IFS=$'\n'
                COMPREPLY=($(compgen -f -- "$value"))
                [[ -n $prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
                return ;;
            --jobs)
                local word
                for word in 1 2 4 8 16; do
                    [[ $word == "$value"* ]] && COMPREPLY+=("$prefix$word")
                done
                return ;;
            --title | --artist | --game | --year | --genre | --comment | --copyright | \
                --s98by | --system)
                return ;;
        esac
    fi

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-r --recursive -h --help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'show set recode remove rename export import replace format tidy paste' \
                -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local paths='-r --recursive --files-from= -0 --null --jobs= -h --help' options
        case $command in
            show) options="--json $paths" ;;
            set) options="-n --dry-run --charset= --from-name= --title= --artist= --game=
                          --year= --genre= --comment= --copyright= --s98by= --system= $paths" ;;
            recode) options="-n --dry-run --from= --to= $paths" ;;
            remove) options="-n --dry-run $paths" ;;
            rename) options="-n --dry-run --pattern= $paths" ;;
            export) options="-o --output= $paths" ;;
            import) options='-n --dry-run --jobs= -h --help' ;;
            replace) options="-n --dry-run --field= --find= --with= --regex --ignore-case $paths" ;;
            format) options="-n --dry-run --field= --pattern= --start= $paths" ;;
            tidy) options="-n --dry-run --field= --narrow-alnum --wide-kana --trim
                           --squeeze-spaces --case= $paths" ;;
            paste) options="-n --dry-run --field= --from= --partial $paths" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY[*]} == *=* ]] && compopt -o nospace 2>/dev/null
        return
    fi

    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _s98tag s98tag
