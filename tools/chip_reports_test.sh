#!/bin/sh
# The chip image's reports fail where they must: on the built image, a
# thread table without one of the image's thread creators, a stack smaller
# than a thread's worst case, and a free-flash limit below the image's end
# each make the report fail and say why.
#   chip_reports_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
src=$2
elf=$build/bin/velmo_firmware.elf
apps=$build/firmware_applications_si917/applications.cc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect_failure() {
  what=$1
  pattern=$2
  shift 2
  if "$@" >"$work/out" 2>&1; then
    echo "FAIL: $what: the report passed"
    failures=$((failures + 1))
  elif ! grep -q "$pattern" "$work/out"; then
    echo "FAIL: $what: no line matching '$pattern'"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

grep -v "^intercom_rx_start " "$src/tools/stack_threads.txt" >"$work/threads_missing.txt"
expect_failure "a thread creator the table does not know" \
  "unknown thread: intercom_rx_start creates a thread" \
  python3 "$src/tools/stack_report.py" "$elf" "$build" "$apps" "$work/threads_missing.txt"

sed 's/| SerialControlDriver | 512 |/| SerialControlDriver | 256 |/' "$src/tools/stack_threads.txt" >"$work/threads_small.txt"
expect_failure "a stack below the thread's worst case" \
  "SerialControlDriver: worst case .* stack 256" \
  python3 "$src/tools/stack_report.py" "$elf" "$build" "$apps" "$work/threads_small.txt"

arm-none-eabi-objcopy --strip-symbol=velmo_flash_free_end --add-symbol velmo_flash_free_end=0x08000400 \
  "$elf" "$work/small_flash.elf"
expect_failure "an image past the free flash" "memory budget exceeded: flash" \
  python3 "$src/tools/memory_report.py" "$work/small_flash.elf" "$build/bin/velmo_firmware.map" \
  "$build/chip_archives.txt"

arm-none-eabi-objcopy --strip-symbol=velmo_heap_base --add-symbol velmo_heap_base=0x100 \
  "$elf" "$work/small_ram.elf"
expect_failure "static RAM past the heap region's start" "memory budget exceeded: static RAM" \
  python3 "$src/tools/memory_report.py" "$work/small_ram.elf" "$build/bin/velmo_firmware.map" \
  "$build/chip_archives.txt"

[ $failures -eq 0 ]
