# Bash completion of svgfilter: its commands, each command's options, and files for the values
# and inputs that name them. Installed as share/bash-completion/completions/svgfilter; the
# option lists follow the options tables of host/cli (a test compares them).

_svgfilter_options() {
  local common="--strict --warnings --warnings=all --module --image-root --max-elements
    --max-objects --timeout --stylesheet --verbose --quiet --help"
  local printing="-r -j --shard"
  local writing="-r --out-dir -j --skip-existing --shard"
  case "$1" in
    render)
      echo "-o -f -w -h --fit --dpi --zoom --background --threads --png-compression --export-id
        --export-area $common $writing" ;;
    info) echo "-w -h --fit --json $common $printing" ;;
    dump | query) echo "--json $common $printing" ;;
    convert) echo "-o --images $common $writing" ;;
  esac
}

_svgfilter() {
  local cur prev command
  COMPREPLY=()
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD - 1]}"
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "render info dump query convert --help --version" -- "$cur"))
    return
  fi
  command="${COMP_WORDS[1]}"
  case "$prev" in
    -f)
      [[ $command == convert ]] && COMPREPLY=($(compgen -W "svg" -- "$cur")) ||
        COMPREPLY=($(compgen -W "png pdf ps eps svg" -- "$cur"))
      return ;;
    --images) COMPREPLY=($(compgen -W "embed files" -- "$cur")); return ;;
    --module) COMPREPLY=($(compgen -f -X '!*.so*' -- "$cur") $(compgen -d -- "$cur")); return ;;
    --stylesheet) COMPREPLY=($(compgen -f -X '!*.css' -- "$cur") $(compgen -d -- "$cur")); return ;;
    --image-root | --out-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    -o) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    -w | -h | --dpi | --zoom | --background | --threads | --png-compression | --export-id | \
      --export-area | --max-elements | --max-objects | --timeout | -j | --shard)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_svgfilter_options "$command")" -- "$cur"))
    return
  fi
  # Inputs: SVG files (compressed too) and the folders that hold them.
  COMPREPLY=($(compgen -f -X '!*.svg' -- "$cur") $(compgen -f -X '!*.svgz' -- "$cur")
    $(compgen -d -- "$cur"))
}

complete -o filenames -F _svgfilter svgfilter
