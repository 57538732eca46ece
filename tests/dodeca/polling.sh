# Sourced by the front-end tests.

# Poll COMMAND every 0.1 s until it succeeds, for at most SECONDS.
wait_for() {
  local seconds="$1"
  shift
  local tries=$((seconds * 10))
  until "$@"; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}
