# Sourced by the scripts of scripts/ for what all of them do alike with
# their arguments. The script defines usage, which prints its usage on
# standard output.

# answer_help ARGUMENT...: with -h or --help among the arguments, the usage
# and status 0, before anything is installed or built.
answer_help() {
  local argument
  for argument in "$@"; do
    case "$argument" in
      -h | --help)
        usage
        exit 0
        ;;
    esac
  done
}

# refuse MESSAGE...: a usage error, one line on standard error, status 2.
refuse() {
  local name
  name="$(basename "$0")"
  echo "$name: $* (scripts/$name --help)" >&2
  exit 2
}
