#!/bin/sh
# Runs one of the exercises (kernel_qemu_exercise.elf, core_qemu_exercise.elf)
# on QEMU's Cortex-M4 board with a fixed instruction count per virtual
# nanosecond, so that every run is the same; passes when it reports PASS
# and exits with 0.
set -u
elf=$1
if ! command -v qemu-system-arm >/dev/null 2>&1; then
  echo "qemu-system-arm is missing: run make setup" >&2
  exit 1
fi
out=$(timeout 300 qemu-system-arm -M mps2-an386 -cpu cortex-m4 -nographic -monitor none -serial none \
  -semihosting-config enable=on,target=native -icount shift=0 -kernel "$elf" 2>&1)
status=$?
printf '%s\n' "$out"
if [ $status -ne 0 ]; then
  echo "$elf: failed (status $status)" >&2
  exit 1
fi
printf '%s\n' "$out" | grep -q "exercise: PASS$" || { echo "$elf: no PASS line" >&2; exit 1; }
