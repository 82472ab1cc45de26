#!/bin/sh
# velmo-sim from the outside: exit statuses, --until, two runs of the same
# build giving the same log byte for byte, the flash carried across a reset
# without a state folder, and an interrupted run.
set -eu
sim="$1"
dir=$(mktemp -d)
# The channel service of each simulator here stays in the test's folder,
# away from a simulator the person running the tests may have open.
export XDG_RUNTIME_DIR="$dir"
trap 'rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

"$sim" --until 'Startup complete' --for 10 --log "$dir/until.log" || fail "--until did not match"
grep -q 'Startup complete' "$dir/until.log" || fail "log lacks the line"

set +e
"$sim" --until 'no such line' --for 1 --log "$dir/none.log"
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "--until without a match exited $rc, not 2"

"$sim" --for 30 --log "$dir/a.log" || fail "first 30 s run"
"$sim" --for 30 --log "$dir/b.log" || fail "second 30 s run"
cmp -s "$dir/a.log" "$dir/b.log" || fail "two runs gave different logs"
[ -s "$dir/a.log" ] || fail "empty log"

# A reset without --state hands the flash to the next process in a
# temporary folder, which that process removes once it has loaded it (a
# flash of zeros, unlike an erased one; no time runs, so nothing changes it).
mkdir "$dir/carry"
head -c 40960 /dev/zero >"$dir/carry/nvm_flash.bin"
"$sim" --carried-flash "$dir/carry" --state "$dir/check" --for 0 --log /dev/null 2>/dev/null || fail "carried-flash run"
[ ! -e "$dir/carry" ] || fail "the temporary flash folder was left behind"
[ -s "$dir/check/nvm_flash.bin" ] || fail "no flash saved"
[ "$(od -An -tx1 "$dir/check/nvm_flash.bin" | tr -d ' \n*' | tr -d 0)" = "" ] || fail "the carried flash was not loaded"

# SIGINT ends a run without an end at once, saves the flash and exits 130.
"$sim" --state "$dir/int" --log "$dir/int.log" 2>"$dir/int.err" &
pid=$!
for i in $(seq 100); do
    grep -q "other side: link Ok" "$dir/int.err" 2>/dev/null && break
    sleep 0.1
done
kill -INT $pid
set +e
wait $pid
rc=$?
set -e
[ "$rc" -eq 130 ] || fail "an interrupted run exited $rc, not 130"
grep -q "stopped after" "$dir/int.err" || fail "an interrupted run said nothing"
[ -s "$dir/int/nvm_flash.bin" ] || fail "an interrupted run did not save the flash"

set +e
"$sim" --bogus >/dev/null 2>&1
rc=$?
set -e
[ "$rc" -eq 64 ] || fail "a usage error exited $rc, not 64"

# The radio world: a scenario that is one runs, one that is not stops the
# start with a message; --world without its file is a usage error.
printf '{"access_points": [{"ssid": "Lab", "security": "open", "channel": 1}]}' >"$dir/world.json"
"$sim" --world "$dir/world.json" --for 1 --log "$dir/world.log" 2>/dev/null || fail "a valid world did not run"
printf '{"access_points": [{"ssid": "Lab", "security": "wpa9"}]}' >"$dir/bad.json"
set +e
"$sim" --world "$dir/bad.json" --for 1 --log "$dir/bad.log" 2>"$dir/bad.err"
rc=$?
"$sim" --for 1 --world >/dev/null 2>&1
rc_missing=$?
set -e
[ "$rc" -eq 1 ] || fail "a bad world exited $rc, not 1"
grep -q 'wpa9' "$dir/bad.err" || fail "a bad world's message lacks the reason"
[ "$rc_missing" -eq 64 ] || fail "--world without a file exited $rc_missing, not 64"
# The tick count starting just before its wrap: the log's tick stamps run
# up to the wrap, then on from 0; a count beyond 32 bits is a usage error.
"$sim" --ticks-before-wrap 40 --for 2 --serve none --log "$dir/wrap.log" 2>/dev/null || fail "a run before the wrap"
stamps=$(grep -ao '^[0-9]* ' "$dir/wrap.log" | tr -d ' ')
[ "$(echo "$stamps" | head -1)" -eq 4294967256 ] || fail "the first stamp is not 40 ticks before the wrap"
echo "$stamps" | awk 'NR > 1 && $1 < prev { wraps++ } { prev = $1 } END { exit !(wraps == 1 && prev < 1000) }' ||
  fail "the stamps do not wrap once to small numbers"
rc=0
"$sim" --ticks-before-wrap 4294967296 --for 1 >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 64 ] || fail "a tick count beyond 32 bits exited $rc, not 64"
echo "ok"
