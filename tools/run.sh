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
sock="$dir/channels"
sim=""

finish() {
  status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$sim" ] && kill -0 "$sim" 2>/dev/null; then
    kill "$sim" 2>/dev/null
    wait "$sim" 2>/dev/null
  fi
  rm -f "$sock"
  echo "make run: the device stopped; its log is $log"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

echo "make run: the device's log goes to $log"
"$bin/velmo-sim" --rt --serve "$sock" "$@" </dev/null >"$log" 2>&1 &
sim=$!

# The simulator serves its channels a moment after the start.
tries=0
until [ -S "$sock" ]; do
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

"$bin/velmo" shell --device "$sock"
