#!/bin/sh
# velmo-sim from the outside: exit statuses, --until, and two runs of the
# same build giving the same log byte for byte.
set -eu
sim="$1"
dir=$(mktemp -d)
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
echo "ok"
