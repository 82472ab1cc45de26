#!/bin/sh
# An external other side over velmo-sim's link bridge: velmo brings the link
# up against the running simulator, over TCP and over a pseudo-terminal, and
# frames cross both ways (the firmware's heartbeat reaches velmo, velmo's
# ChannelReady messages reach the firmware's log). The bridge paces the simulation
# to real time, so each case takes a few wall-clock seconds.
set -eu
sim="$1"
velmo="$2"
dir=$(mktemp -d)
# The channel service of each simulator here stays in the test's folder,
# away from a simulator the person running the tests may have open.
export XDG_RUNTIME_DIR="$dir"
trap 'kill $simpid 2>/dev/null || true; rm -rf "$dir"' EXIT
simpid=0

fail() { echo "FAIL: $*"; echo "--- velmo"; cat "$dir/velmo.out" 2>/dev/null || true; echo "--- sim"; cat "$dir/sim.err" 2>/dev/null || true; exit 1; }

check() {
    grep -q "status: Ok" "$dir/velmo.out" || fail "$1: the link did not come up"
    grep -q "meta rx: Heartbeat" "$dir/velmo.out" || fail "$1: no heartbeat from the firmware"
    grep -q "OTHER side ready" "$dir/sim.log" || fail "$1: the firmware saw no ChannelReady"
}

# TCP: the simulator waits for the connection before it boots.
port=$((40000 + $$ % 20000))
"$sim" --link "tcp:$port" --for 3 --log "$dir/sim.log" 2>"$dir/sim.err" &
simpid=$!
for i in $(seq 50); do
    grep -q "waiting for the other side" "$dir/sim.err" 2>/dev/null && break
    sleep 0.1
done
"$velmo" link --connect "tcp:127.0.0.1:$port" --for 2.5 >"$dir/velmo.out" 2>&1 || fail "tcp: velmo failed"
wait $simpid || fail "tcp: velmo-sim failed"
check tcp

# A pseudo-terminal: its path is on the simulator's standard error.
"$sim" --link pty --for 3 --log "$dir/sim.log" 2>"$dir/sim.err" &
simpid=$!
pty=""
for i in $(seq 50); do
    pty=$(sed -n 's/^velmo-sim: the link is at \([^;]*\);.*/\1/p' "$dir/sim.err" 2>/dev/null)
    [ -n "$pty" ] && break
    sleep 0.1
done
[ -n "$pty" ] || fail "pty: no terminal path"
"$velmo" link --connect "$pty" --for 2.5 >"$dir/velmo.out" 2>&1 || fail "pty: velmo failed"
wait $simpid || fail "pty: velmo-sim failed"
check pty
echo ok
