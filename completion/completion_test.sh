#!/usr/bin/env bash
# Tests the completion of one shell, bash, zsh or fish, against the table
# completion/cases.txt: it has the shell complete each typed line of the
# table and compares what the shell offers with the row. The shell loads the
# completion from where it looks for it once installed, and completes in a
# folder that holds the table's files and nothing else.
#
# Usage: completion/completion_test.sh SHELL DIR PROGRAM [LOCALES]
#
#   SHELL    bash, zsh or fish
#   DIR      where that shell finds the completion: for bash and fish a data
#            folder as in XDG_DATA_DIRS (the share/ of an installation), for
#            zsh the folder of _snipwell, as in fpath
#   PROGRAM  the snipwell program; its folder goes first on PATH, as fish
#            loads the completion of a command only when there is one
#   LOCALES  a folder of locales (as LOCPATH) that holds tr_TR.UTF-8, made
#            with localedef: the shell then completes under that Turkish
#            locale, where its own lower-casing makes the "I" of FIRST and
#            WRITE a dotless i, while the program, and so the completion,
#            lower-cases the letters A to Z alone; without it, under
#            C.UTF-8
#
# The shell is driven by completion/SHELL_driver.*, which reads requests on
# its standard input and answers each with one line. A request is a line
# "list N" or "word N" and then the N words typed, one a line, the last one
# being completed (empty after a space). The answer to "list" is the words
# offered, separated by tabs; to "word", the word that Tab put in the place
# of the last one.
#
# Every row that holds prints "ok: ..."; one that fails prints "FAILED: ...",
# and the status is then 1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage() {
  echo "usage: $0 bash|zsh|fish DIR PROGRAM [LOCALES]" >&2
  exit 2
}
[ $# -eq 3 ] || [ $# -eq 4 ] || usage
shell=$1
case "$shell" in
  bash) driver="$here/bash_driver.sh" ;;
  zsh) driver="$here/zsh_driver.zsh" ;;
  fish) driver="$here/fish_driver.fish" ;;
  *) usage ;;
esac
SNIPWELL_COMPLETION_DIR=$(cd "$2" && pwd)
export SNIPWELL_COMPLETION_DIR
# bash-completion and fish find completions in the data folders of
# XDG_DATA_DIRS.
export XDG_DATA_DIRS=$SNIPWELL_COMPLETION_DIR
PATH="$(cd "$(dirname "$3")" && pwd):$PATH"
export LC_ALL=C.UTF-8
# The environment of the shell under test.
shell_locale=(LC_ALL=C.UTF-8)
if [ $# -eq 4 ]; then
  [ -f "$4/tr_TR.UTF-8/LC_CTYPE" ] || {
    echo "FAILED: $4 holds no tr_TR.UTF-8"
    exit 1
  }
  shell_locale=(LOCPATH="$(cd "$4" && pwd)" LC_ALL=tr_TR.UTF-8)
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-completion-$shell.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The folder in which the lines are completed, and one for the driver's own
# files (the settings of its shell, what it captures).
mkdir "$scratch/files" "$scratch/shell"
export SNIPWELL_DRIVER_DIR="$scratch/shell"

# The rows of the table: typed line, kind (list or word) and what is
# expected. The line "files:" makes the folder's files.
typed_lines=()
kinds=()
expected=()
while IFS= read -r row; do
  case "$row" in
    '' | '#'*) continue ;;
    'files: '*)
      IFS=, read -r -a names <<<"${row#files: }"
      for name in "${names[@]}"; do
        name=${name# }
        case "$name" in
          */) mkdir "$scratch/files/$name" ;;
          *) printf 'part\n' >"$scratch/files/$name" ;;
        esac
      done
      continue
      ;;
  esac
  if [[ $row =~ ^\[([a-z ]+)\]\ (.*)$ ]]; then
    [[ " ${BASH_REMATCH[1]} " == *" $shell "* ]] || continue
    row=${BASH_REMATCH[2]}
  fi
  [[ $row == *'|'* ]] || {
    echo "FAILED: a row of the table without a cursor: $row"
    exit 1
  }
  typed_lines+=("${row%%|*}")
  answer=${row#*|}
  if [[ $answer == '=> '* ]]; then
    kinds+=(word)
    expected+=("${answer#=> }")
  else
    kinds+=(list)
    expected+=("$answer")
  fi
done <"$here/cases.txt"
[ ${#typed_lines[@]} -gt 0 ] || {
  echo "FAILED: the table has no rows"
  exit 1
}

# Splits a typed line into the words that the shell sees: at each space
# outside quotes and not after a backslash, the quotes and backslashes kept.
# A line that ends in a space ends with an empty word.
split_words() {
  local line=$1 word="" quote="" char i
  words=()
  for ((i = 0; i < ${#line}; i++)); do
    char=${line:i:1}
    if [ -n "$quote" ]; then
      [ "$char" = "$quote" ] && quote=""
    elif [ "$char" = '\' ]; then
      word+=$char
      ((i += 1))
      char=${line:i:1}
    elif [ "$char" = '"' ] || [ "$char" = "'" ]; then
      quote=$char
    elif [ "$char" = ' ' ]; then
      words+=("$word")
      word=""
      continue
    fi
    word+=$char
  done
  words+=("$word")
}

requests="$scratch/requests.txt"
: >"$requests"
for i in "${!typed_lines[@]}"; do
  split_words "${typed_lines[i]}"
  {
    echo "${kinds[i]} ${#words[@]}"
    printf '%s\n' "${words[@]}"
  } >>"$requests"
done

answers="$scratch/answers.txt"
status=0
(cd "$scratch/files" &&
  env "${shell_locale[@]}" "$shell" "$driver" <"$requests" >"$answers") ||
  status=$?
mapfile -t answers_list <"$answers"
if [ "$status" -ne 0 ] || [ ${#answers_list[@]} -ne ${#typed_lines[@]} ]; then
  cat "$answers"
  echo "FAILED: the $shell driver answered ${#answers_list[@]} of" \
    "${#typed_lines[@]} requests (status $status)"
  exit 1
fi

# The words offered, as the table writes them: sorted, without repetition,
# separated by ", ", a folder with its "/" as every shell lists it.
offered_as_listed() {
  local offered=() word
  IFS=$'\t' read -r -a offered <<<"$1"
  for word in "${offered[@]}"; do
    [[ $word != */ && -d "$scratch/files/$word" ]] && word+=/
    printf '%s\n' "$word"
  done | sort -u | paste -s -d '\t' | sed 's/\t/, /g'
}

failures=0
for i in "${!typed_lines[@]}"; do
  if [ "${kinds[i]}" = list ]; then
    got=$(offered_as_listed "${answers_list[i]}")
  else
    got=${answers_list[i]% }
  fi
  if [ "$got" = "${expected[i]}" ]; then
    echo "ok: $shell: ${typed_lines[i]}| ${kinds[i]}: ${expected[i]}"
  else
    echo "FAILED: $shell: ${typed_lines[i]}| ${kinds[i]}: expected" \
      "\"${expected[i]}\", got \"$got\""
    failures=$((failures + 1))
  fi
done
echo "$shell: $((${#typed_lines[@]} - failures)) of ${#typed_lines[@]} rows hold"
[ "$failures" -eq 0 ]
