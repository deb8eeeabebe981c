# bash completion for dozscan. The subcommands, options and fixed values are read from the
# program's own --help, so the completion knows exactly what the installed dozscan takes.

# The help of the subcommand words "$@" of the program being completed.
_dozscan_help() {
  "$_dozscan_program" "$@" --help 2>/dev/null
}

# Option names of a help text: the first column of its option lines, "-o,--output TEXT" -> -o --output.
_dozscan_option_names() {
  sed -n 's/^  \(-[^ ]*\).*/\1/p' | sed 's/{[^}]*}//g' | tr ',' '\n'
}

# Subcommand names of a help text: the lines under "Subcommands:".
_dozscan_subcommand_names() {
  sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
}

# The values an option of the help text takes when it lists them: "--mode TEXT:{lineart,gray}".
_dozscan_option_values() {
  local option="$1"
  grep -E "(^  |,)${option}[ ,{]" | sed -n 's/.*:{\([^}]*\)}.*/\1/p' | tr ',' '\n'
}

# The word being completed as the shell will read it: one leading quote dropped, backslashes taken
# off what they escape. Nothing of it is evaluated.
_dozscan_dequote() {
  local word="$1"
  case "$word" in
    \'*) word="${word#\'}" word="${word%\'}" ;;
    \"*) word="${word#\"}" word="${word%\"}" ;;
    *)
      local plain="" i
      for ((i = 0; i < ${#word}; i++)); do
        if [[ ${word:i:1} == \\ ]] && ((i + 1 < ${#word})); then
          ((i++))
        fi
        plain+="${word:i:1}"
      done
      word="$plain"
      ;;
  esac
  printf '%s' "$word"
}

# Fills COMPREPLY with the lines of standard input that begin with the word being completed. The
# lines are data (preset names may hold any character): they are compared as plain text and handed
# to the shell as they are, never passed through compgen -W or a command substitution that would
# expand them; readline quotes them (complete -o filenames).
_dozscan_reply_from_lines() {
  local prefix line
  prefix="$(_dozscan_dequote "$1")"
  COMPREPLY=()
  while IFS= read -r line; do
    if [[ -n $line && $line == "$prefix"* ]]; then COMPREPLY+=("$line"); fi
  done
  return 0
}

_dozscan() {
  _dozscan_program="${COMP_WORDS[0]}"
  local cur="${COMP_WORDS[COMP_CWORD]}"
  local prev=""
  ((COMP_CWORD > 0)) && prev="${COMP_WORDS[COMP_CWORD - 1]}"

  # The subcommand words typed so far: words that do not start with "-" and are no option's value.
  local path=() i help
  help="$(_dozscan_help)"
  for ((i = 1; i < COMP_CWORD; i++)); do
    local word="${COMP_WORDS[i]}"
    [[ $word == -* ]] && continue
    if _dozscan_subcommand_names <<<"$help" | grep -qx -- "$word"; then
      path+=("$word")
      help="$(_dozscan_help "${path[@]}")"
    fi
  done

  local typed="${path[*]}"
  case "$prev" in
    --preset)
      _dozscan_reply_from_lines "$cur" < <("$_dozscan_program" preset list 2>/dev/null)
      return
      ;;
    -o | --output | --output-file | --image | --transcript | --link | -d | --device | --output-dir)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    -*)
      local values
      values="$(_dozscan_option_values "$prev" <<<"$help")"
      if [[ -n $values ]]; then
        _dozscan_reply_from_lines "$cur" <<<"$values"
        return
      fi
      ;;
  esac

  if [[ $typed == "preset show" || $typed == "preset remove" ]] && [[ $cur != -* ]]; then
    _dozscan_reply_from_lines "$cur" < <("$_dozscan_program" preset list 2>/dev/null)
    return
  fi
  if [[ $cur == -* ]]; then
    _dozscan_reply_from_lines "$cur" < <(_dozscan_option_names <<<"$help")
  else
    _dozscan_reply_from_lines "$cur" < <(_dozscan_subcommand_names <<<"$help")
  fi
}

complete -o filenames -o bashdefault -F _dozscan dozscan
