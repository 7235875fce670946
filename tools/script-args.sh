# Sourced by the scripts of tools/: `script_args COUNT "$@"` (COUNT a number,
# or MIN-MAX) prints the comment block at the head of the script (its usage)
# and ends with 0 for --help or -h, refuses any other argument that begins
# with "-" and a number of arguments outside COUNT, with the usage and exit
# code 2.
script_usage() { sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; }
script_args() {
  local count=$1 arg
  shift
  local min=${count%-*} max=${count#*-}
  for arg in "$@"; do
    case $arg in
      -h|--help) script_usage; exit 0 ;;
      -*) echo "$(basename "$0"): unknown option $arg" >&2; script_usage >&2; exit 2 ;;
    esac
  done
  if [ $# -lt "$min" ] || [ $# -gt "$max" ]; then
    if [ "$max" -eq 0 ]; then
      echo "$(basename "$0"): takes no arguments" >&2
    else
      echo "$(basename "$0"): takes ${count/-/ to } arguments" >&2
    fi
    script_usage >&2
    exit 2
  fi
}
