# Bash completion for vortana: commands, their options, look names (yours
# too), table layouts, and files or folders where a command takes them.

# The names of the person's own looks matching $cur, one a word even with spaces.
_vortana_own_looks() {
  local IFS=$'\n'
  COMPREPLY+=($(compgen -W "$("${COMP_WORDS[0]}" looks list 2>/dev/null)" -- "$cur"))
}

_vortana() {
  local cur prev words cword
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  local global="-q --quiet -v --verbose -j --jobs -V --version -h --help"
  local commands="render apply-lut looks library encrypt decrypt"
  local picture="-o --output --out-dir -r --recursive --from --shard -y --overwrite --json --quality --max-size --strip --max-pixels"

  # The command is the first word that is one of the commands.
  local command="" sub="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      render|apply-lut|looks|library|encrypt|decrypt)
        if [[ -z $command ]]; then command=${COMP_WORDS[i]}; fi ;;
      albums|assets|add|favourite|list|remove)
        if [[ $command == library || $command == looks ]] && [[ -z $sub ]]; then sub=${COMP_WORDS[i]}; fi ;;
    esac
  done

  case $prev in
    --look) COMPREPLY=($(compgen -W "warm slide mono cross pastel 0 1 2 3 4" -- "$cur")); _vortana_own_looks; return ;;
    --layout) COMPREPLY=($(compgen -W "tiles hald" -- "$cur")); return ;;
    --out-dir|--library|--resources) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    -o|--output|--from|--password-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    -j|--jobs|--quality|--intensity|--max-size|--max-pixels|--dust|--dimension|--shard|--date|--password|--album|--name) return ;;
  esac

  local options
  case $command in
    "") COMPREPLY=($(compgen -W "$commands $global" -- "$cur")); return ;;
    render) options="$picture --fast --intensity --look --all-looks --date --no-date-stamp --dust --resources --save --library" ;;
    apply-lut) options="$picture --layout --dimension" ;;
    library)
      if [[ -z $sub ]]; then
        COMPREPLY=($(compgen -W "albums assets add favourite --library --json" -- "$cur"))
        return
      fi
      options="--library --json --album" ;;
    encrypt|decrypt) options="--password --password-file -y --overwrite" ;;
    looks)
      case $sub in
        "") COMPREPLY=($(compgen -W "add list remove" -- "$cur")); return ;;
        add) options="--name -y --overwrite --layout --dimension" ;;
        list) options="--json" ;;
        remove)
          if [[ $cur != -* ]]; then COMPREPLY=(); _vortana_own_looks; return; fi
          options="" ;;
      esac ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _vortana vortana
