#!/bin/sh
# velmo shell against a separately started velmo-sim, as a person would use
# it from a second terminal, with its input from a pipe: the banner and the
# prompt come, `help` lists the commands, `exit` ends the session and velmo
# with status 0; the firmware logged the session's start and end. The
# simulator runs unpaced (until 600 s of virtual time); the waits are on its
# socket and on velmo's end, the wall clock only bounds a hang.
set -eu
sim="$1"
velmo="$2"
dir=$(mktemp -d)
trap 'kill $simpid 2>/dev/null || true; rm -rf "$dir"' EXIT
simpid=0

fail() { echo "FAIL: $*"; echo "--- velmo"; cat "$dir/velmo.out" 2>/dev/null || true; echo "--- sim"; tail -n 30 "$dir/sim.log" 2>/dev/null || true; exit 1; }

"$sim" --for 600 --serve "$dir/channels" --log "$dir/sim.log" 2>"$dir/sim.err" &
simpid=$!
for i in $(seq 100); do
    [ -S "$dir/channels" ] && break
    sleep 0.1
done
[ -S "$dir/channels" ] || fail "velmo-sim did not serve its channels"

printf 'help\recho  two  spaces\rexit\r' | timeout 60 "$velmo" shell --device "$dir/channels" --timeout 20 >"$dir/velmo.out" 2>&1 \
    || fail "velmo shell ended with status $?"
grep -q "Welcome to Velmo" "$dir/velmo.out" || fail "no banner"
grep -q "917>: help" "$dir/velmo.out" || fail "no prompt with the typed line"
grep -q "Available commands:" "$dir/velmo.out" || fail "help listed nothing"
grep -q "free_blocks" "$dir/velmo.out" || fail "help lacks free_blocks"
grep -q "^ two  spaces" "$dir/velmo.out" || fail "echo's arguments"
grep -q "the shell session ended" "$dir/velmo.out" || fail "velmo did not say the session ended"
grep -q "ProtocolSpawn" "$dir/sim.log" || fail "the firmware saw no Spawn"
grep -q "\[CliShell\] .*Stopped" "$dir/sim.log" || fail "the session did not stop"
echo "velmo shell: ok"
