#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the bash completion of s98tag as bash runs it on a TAB, and checks what it offers,
# and that both completions know the commands of s98tag's table of commands:
#   check_completion.sh BASH_COMPLETION ZSH_COMPLETION S98TAG
set -uo pipefail
bash_completion=$(realpath "$1")
zsh_completion=$(realpath "$2")
# The commands, sorted and joined by spaces, as s98tag's table names them.
commands=$("$3" --list-commands | sort | tr '\n' ' ')
commands=${commands% }
[ -n "$commands" ] || { echo "s98tag --list-commands names no command" >&2; exit 1; }
source "$bash_completion" || exit 1
complete -p s98tag | grep -q -- '-F _s98tag' || { echo "s98tag has no completion" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && mkdir music && touch music/a.s98 music/ab.s98 music/b.s98 list.txt

failed=0
# expect "WORD|WORD|..." OFFERED: completes the words (the last is the one under the cursor)
# and compares the offers, sorted and joined by spaces.
expect() {
  local rest="$1|"
  COMP_WORDS=()
  while [ -n "$rest" ]; do
    COMP_WORDS+=("${rest%%|*}")
    rest=${rest#*|}
  done
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _s98tag
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  if [ "${offered% }" != "$2" ]; then
    echo "completing '$1': offered '${offered% }', expected '$2'" >&2
    failed=1
  fi
}

expect 's98tag|' "$commands"
# Each command is known as one (every command takes --jobs, the program itself does not).
for command in $commands; do
  expect "s98tag|$command|--job" '--jobs='
done
expect 's98tag|-r|re' 'recode remove rename replace'
expect 's98tag|show|--' '--files-from= --help --jobs= --json --null --recursive'
expect 's98tag|rename|--p' '--pattern='
expect 's98tag|import|-' '--dry-run --help --jobs= -h -n'
expect 's98tag|export|--jobs|=|1' '1 16'
# "--charset=" as bash splits it ("=" breaks words), and as one word.
expect 's98tag|set|--charset|=' 'ANSI UTF-8'
expect 's98tag|set|--charset|=|u' ''
expect 's98tag|set|--charset|=|U' 'UTF-8'
expect 's98tag|set|--charset=A' '--charset=ANSI'
expect 's98tag|recode|--' '--dry-run --files-from= --from= --help --jobs= --null --recursive --to='
expect 's98tag|recode|--from|=' 'ANSI UTF-8'
expect 's98tag|recode|--to=U' '--to=UTF-8'
# Pattern tokens: the token being typed, or a new one after the text; %*% only for --from-name.
expect 's98tag|rename|--pattern|=|%ga' '%game%'
expect 's98tag|rename|--pattern|=|%game% - %t' '%game% - %title%'
expect 's98tag|rename|--pattern|=|%game% - %*' ''
expect 's98tag|set|--from-name|=|%game%/%' '%game%/%*% %game%/%artist% %game%/%comment% %game%/%copyright% %game%/%game% %game%/%genre% %game%/%s98by% %game%/%system% %game%/%title% %game%/%year%'
expect 's98tag|set|--from-name=%game%/%*% %ti' '--from-name=%game%/%*% %title%'
# Files: paths, the list of --files-from and the CSV file of -o.
expect 's98tag|show|music/a' 'music/a.s98 music/ab.s98'
expect 's98tag|export|-o|li' 'list.txt'
expect 's98tag|show|--files-from|=|li' 'list.txt'
expect 's98tag|set|--title|=|' ''
# The tools: fields (a list for replace and tidy), cases, format's number tokens, the list.
expect 's98tag|replace|--field|=|title,g' 'title,game title,genre'
expect 's98tag|format|--field=s' '--field=s98by --field=system'
expect 's98tag|tidy|--case|=|' 'lower upper words'
expect 's98tag|format|--pattern|=|%0' '%02n%'
expect 's98tag|paste|--from|=|li' 'list.txt'
expect 's98tag|tidy|--w' '--wide-kana'

# The zsh completion at least parses, and lists and completes each command.
if command -v zsh > /dev/null; then
  zsh -n "$zsh_completion" || { echo "the zsh completion does not parse" >&2; failed=1; }
fi
listed=$(sed -n '/commands=(/,/)$/p' "$zsh_completion" | sed -n "s/^ *'\([a-z][a-z-]*\):.*/\1/p" |
  sort | tr '\n' ' ')
branches=$(sed -n '/case $words\[1\] in/,/esac/p' "$zsh_completion" |
  sed -n 's/^ *\([a-z][a-z-]*\))$/\1/p' | sort | tr '\n' ' ')
if [ "${listed% }" != "$commands" ] || [ "${branches% }" != "$commands" ]; then
  echo "the zsh completion lists '${listed% }' and completes '${branches% }'," \
    "s98tag has '$commands'" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "the completion offers what each place takes"
exit "$failed"
