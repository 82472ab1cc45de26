#!/bin/sh
# make run: the device in real time with the built-in other side, and its
# shell in this terminal. The simulator's log goes to a file (its path is
# printed); leaving the shell (exit, Ctrl-D or Ctrl-]) ends the run.
#   sh tools/run.sh BIN_DIR [velmo-sim options...]
set -u
bin="$1"
shift

dir=$(mktemp -d -t velmo-run.XXXXXX) || exit 1
log="$dir/velmo-sim.log"
sock=""
sim=""

finish() {
  status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$sim" ] && kill -0 "$sim" 2>/dev/null; then
    kill "$sim" 2>/dev/null
    wait "$sim" 2>/dev/null
  fi
  echo "make run: the device stopped; its log is $log"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

echo "make run: the device's log goes to $log"

# Where the simulator serves its channels: the default place, so that velmo
# in another terminal finds the device (velmo wifi ...), or a folder of
# this run's own when another velmo-sim holds the default one.
start() {
  "$bin/velmo-sim" --rt "$@" </dev/null >"$log" 2>&1 &
  sim=$!
  tries=0
  while :; do
    sock=$(sed -n "s/^velmo-sim: serving the device's channels to velmo at //p" "$log" | head -n 1)
    [ -n "$sock" ] && [ -S "$sock" ] && return 0
    grep -q "^velmo-sim: .*not serving" "$log" && return 2
    if ! kill -0 "$sim" 2>/dev/null; then
      echo "make run: velmo-sim ended at its start; the end of its log:" >&2
      tail -n 20 "$log" >&2
      exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "make run: velmo-sim did not serve its channels within 10 s" >&2
      exit 1
    fi
    sleep 0.1
  done
}

if ! start "$@"; then
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  echo "make run: another velmo-sim serves the default channels; this device serves at $dir/channels"
  start --serve "$dir/channels" "$@" || exit 1
fi

"$bin/velmo" shell --device "$sock"
