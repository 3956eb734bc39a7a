# bash completion for halvoreen-get                                  -*- shell-script -*-
# SPDX-License-Identifier: GPL-3.0-or-later

_halvoreen_get() {
  local cur prev words cword
  _init_completion -s || return

  case $prev in
    -d | --dir)
      _filedir -d
      return
      ;;
    -o | --output | -b | --cookie)
      _filedir
      return
      ;;
    -i | --input-file)
      _filedir
      [[ $cur == - ]] && COMPREPLY+=(-)
      return
      ;;
    -n | --connections)
      COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8 9 10' -- "$cur"))
      return
      ;;
    -j | --jobs | --timeout | --delay | --retry-for | --buffer | --limit-rate | -H | --header | \
      -e | --referer | -A | --user-agent | --proxy | --checksum)
      return
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-n --connections -d --dir -o --output -O --remote-name
      -i --input-file -j --jobs -H --header -b --cookie --limit-rate --proxy --timeout
      --delay --retry-for --buffer -e --referer -A --user-agent -v --verbose -q --quiet --fix-zip
      --checksum --verify -V --version -h --help' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi
  _filedir
}
complete -F _halvoreen_get halvoreen-get
