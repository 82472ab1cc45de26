#!/bin/sh
# The network processor's common flash (the key store) across runs and
# resets: velmo-sim loads it from its state folder and saves it back, an
# erased one when there was none; an image of the wrong size is not taken;
# and a reset without --state carries it to the next process, which
# removes the temporary folder.
set -eu
sim="$1"
dir=$(mktemp -d)
export XDG_RUNTIME_DIR="$dir"
trap 'rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*"; exit 1; }
hexof() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# A fresh state folder: the common flash is saved, 20 KiB of 0xFF.
"$sim" --state "$dir/s" --for 1 --serve none --log /dev/null 2>/dev/null || fail "first run"
[ "$(wc -c <"$dir/s/nwp_common_flash.bin")" -eq 20480 ] || fail "the common flash is not 20 KiB"
[ "$(hexof "$dir/s/nwp_common_flash.bin" | tr -d f)" = "" ] || fail "a fresh common flash is not erased"

# Contents put there survive the next run (loaded, kept, saved back).
printf 'VROM' | dd of="$dir/s/nwp_common_flash.bin" bs=1 seek=0 conv=notrunc 2>/dev/null
printf 'user' | dd of="$dir/s/nwp_common_flash.bin" bs=1 seek=16384 conv=notrunc 2>/dev/null
cp "$dir/s/nwp_common_flash.bin" "$dir/expected.bin"
"$sim" --state "$dir/s" --for 1 --serve none --log /dev/null 2>/dev/null || fail "second run"
cmp -s "$dir/s/nwp_common_flash.bin" "$dir/expected.bin" || fail "the common flash did not survive a run"

# An image of the wrong size is not loaded: the flash starts erased.
head -c 100 /dev/zero >"$dir/s/nwp_common_flash.bin"
"$sim" --state "$dir/s" --for 1 --serve none --log /dev/null 2>/dev/null || fail "run with a short image"
[ "$(hexof "$dir/s/nwp_common_flash.bin" | tr -d f)" = "" ] || fail "a short image was taken"

# A reset without --state: the next process loads the carried common flash
# (zeros here, unlike an erased one) and removes the folder.
mkdir "$dir/carry"
head -c 40960 /dev/zero >"$dir/carry/nvm_flash.bin"
head -c 20480 /dev/zero >"$dir/carry/nwp_common_flash.bin"
"$sim" --carried-flash "$dir/carry" --state "$dir/check" --for 0 --serve none --log /dev/null 2>/dev/null ||
  fail "carried-flash run"
[ ! -e "$dir/carry" ] || fail "the temporary flash folder was left behind"
[ "$(hexof "$dir/check/nwp_common_flash.bin" | tr -d 0)" = "" ] || fail "the carried common flash was not loaded"
echo "ok"
