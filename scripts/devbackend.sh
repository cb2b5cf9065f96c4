# Sourced by the scripts that run a host against the bundled local backend.
#
#   start_devbackend BINARY WORKDIR   starts it on a free loopback port with
#                                     keys that are random for the run, and
#                                     sets devbackend_url and devbackend_pid;
#                                     the keys stay in WORKDIR/keys (mode 0600)
#   devbackend_anon_key WORKDIR       the public key a host is given
#   stop_devbackend                   ends it, if it runs

devbackend_pid=""
devbackend_url=""

start_devbackend() {
  local binary=$1 work=$2
  "$binary" --port 0 --keys-file "$work/keys" > "$work/backend.out" 2> "$work/backend.err" &
  devbackend_pid=$!
  for _ in $(seq 1 100); do
    devbackend_url=$(sed -n 's/^listening on \(http:\/\/[^ ]*\)$/\1/p' "$work/backend.out")
    [ -n "$devbackend_url" ] && return 0
    if ! kill -0 "$devbackend_pid" 2> /dev/null; then
      cat "$work/backend.err" >&2
      echo "the local backend did not start" >&2
      devbackend_pid=""
      return 1
    fi
    sleep 0.1
  done
  echo "the local backend did not start listening" >&2
  return 1
}

devbackend_anon_key() {
  sed -n 's/^anon_key=//p' "$1/keys"
}

stop_devbackend() {
  if [ -n "$devbackend_pid" ]; then
    kill -TERM "$devbackend_pid" 2> /dev/null || true
    wait "$devbackend_pid" 2> /dev/null || true
    devbackend_pid=""
  fi
}
