# Sourced by the check and compare scripts of tools/: `script_args COUNT "$@"`
# prints the comment block at the head of the script (its usage) and ends with
# 0 for --help or -h, refuses any other argument that begins with "-" and a
# number of arguments other than COUNT, with the usage and exit code 2.
script_usage() { sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; }
script_args() {
  local count=$1 arg
  shift
  for arg in "$@"; do
    case $arg in
      -h|--help) script_usage; exit 0 ;;
      -*) echo "$(basename "$0"): unknown option $arg" >&2; script_usage >&2; exit 2 ;;
    esac
  done
  if [ $# -ne "$count" ]; then
    echo "$(basename "$0"): takes $count arguments" >&2
    script_usage >&2
    exit 2
  fi
}
