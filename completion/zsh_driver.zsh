# Answers the requests of completion/completion_test.sh with zsh's
# completion of snipwell, found by compinit as _snipwell in
# $SNIPWELL_COMPLETION_DIR, put first on fpath (as
# /usr/share/zsh/vendor-completions is, once installed).
#
# Each line is typed into an interactive zsh on a pseudo-terminal (zpty),
# with a Tab; a key bound to a widget then reports the line as the line
# editor left it, quoting included, and empties it. While the Tab completes,
# compadd is wrapped so that the words it adds and that match the typed word
# are written down: they answer "list", and the line answers "word".
zmodload zsh/zpty zsh/zselect || exit 1

fail() {
  print -r -- "zsh driver: $*" >&2
  exit 1
}

typeset dir=$SNIPWELL_DRIVER_DIR
typeset report=$dir/line offered=$dir/offered
# The settings of the interactive zsh.
cat >$dir/.zshrc <<EOF
PS1='$ '
fpath=(${(q)SNIPWELL_COMPLETION_DIR} \$fpath)
autoload -Uz compinit
compinit -u -D
# A call that only looks (-O, -A, -D) adds nothing; every other one writes
# down the words that it adds, after matching them with the typed word.
compadd() {
  local option
  for option in "\${@[1,(i)(-|--)]}"; do
    if [[ \$option == -[^-]#[OAD]* ]]; then
      builtin compadd "\$@"
      return
    fi
  done
  local -a matched
  builtin compadd -O matched "\$@"
  # Words added with -Q are quoted already; the list shows them as named.
  [[ -n \${(M)@[1,(i)(-|--)]:#-[^-]#Q*} ]] && matched=(\${(Q)matched})
  (( \$#matched )) && print -rl -- \$matched >>${(q)offered}
  builtin compadd "\$@"
}
report() {
  print -r -- "\$BUFFER" >${(q)report}.new
  mv ${(q)report}.new ${(q)report}
  BUFFER=
}
zle -N report
bindkey '^T' report
EOF

zpty completion "TERM=xterm ZDOTDIR=${(q)dir} zsh -i" ||
  fail "zpty could not start zsh"

# Reads what the interactive zsh has written so far, so that the terminal
# never fills up and stops it.
drain() {
  local output
  while zpty -r -t completion output; do :; done
}

# The answer to one request: the typed words, the last one being completed.
answer() {
  local kind=$1
  shift
  local line="$*" prefix
  rm -f $report $offered
  touch $offered
  zpty -w -n completion "$line"$'\t\x14'
  local -i tries
  for (( tries = 0; tries < 500; tries++ )); do
    drain
    [[ -f $report ]] && break
    zselect -t 2
  done
  [[ -f $report ]] || fail "the interactive zsh reported no line for: $line"
  if [[ $kind == list ]]; then
    print -r -- ${(pj:\t:)${(f)"$(<$offered)"}}
    return
  fi
  line=$(<$report)
  prefix="${(j: :)@[1,-2]} "
  [[ $line == ${prefix}* ]] || fail "Tab changed more than the last word: $line"
  line=${line#$prefix}
  print -r -- ${line% }
}

typeset kind count word
typeset -a words
while read -r kind count; do
  words=()
  repeat $count; do
    IFS= read -r word
    words+=("$word")
  done
  [[ $kind == (list|word) ]] || fail "unknown request: $kind"
  answer $kind "${words[@]}"
done
zpty -d completion
