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
  local IFS=$'\n'
  case "$prev" in
    --preset)
      COMPREPLY=($(compgen -W "$("$_dozscan_program" preset list 2>/dev/null)" -- "$cur"))
      return
      ;;
    -o | --output | --output-file | --image | --transcript | --link | -d | --device | --output-dir)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    -*)
      local values
      values="$(_dozscan_option_values "$prev" <<<"$help")"
      if [[ -n $values ]]; then
        COMPREPLY=($(compgen -W "$values" -- "$cur"))
        return
      fi
      ;;
  esac

  if [[ $typed == "preset show" || $typed == "preset remove" ]] && [[ $cur != -* ]]; then
    COMPREPLY=($(compgen -W "$("$_dozscan_program" preset list 2>/dev/null)" -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_dozscan_option_names <<<"$help")" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$(_dozscan_subcommand_names <<<"$help")" -- "$cur"))
  fi
}

complete -o filenames -o bashdefault -F _dozscan dozscan
