#!/bin/sh
# A fuzzing campaign: every fuzz target of the sim-fuzz build for
# FUZZ_SECONDS (default 300) of wall time, all at once, with FUZZ_JOBS
# processes (default: the machine's cores) shared out among them (several processes per target, each with its
# own seed, sharing one working corpus that libFuzzer reloads). A crash
# input is written to fuzz/findings/<target>/, from which a regression test
# and a corpus entry are made; the campaign's working corpus stays in the
# build tree. Prints each target's runs and executions per second, and
# exits 1 when anything was found.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/sim-fuzz
seconds=${FUZZ_SECONDS:-300}
table=$build/fuzz_targets.txt
[ -f "$table" ] || { echo "fuzz_campaign: no $table; build the sim-fuzz preset first" >&2; exit 2; }

targets=$(wc -l < "$table")
cores=${FUZZ_JOBS:-$(nproc)}
workers=$((cores / targets))
[ "$workers" -ge 1 ] || workers=1
echo "fuzz_campaign: $targets targets, $workers process(es) each, ${seconds}s"

logs=$build/fuzz-campaign/logs
rm -rf "$logs"
mkdir -p "$logs"
while read -r name program corpus dict max_len; do
  work=$build/fuzz-campaign/$name
  findings=$root/fuzz/findings/$name
  mkdir -p "$work" "$findings"
  w=1
  while [ "$w" -le "$workers" ]; do
    set -- -seed="$w" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 -print_final_stats=1 \
      -artifact_prefix="$findings/"
    if [ "$dict" != "-" ]; then set -- "$@" -dict="$dict"; fi
    "$program" "$@" "$work" "$corpus" > "$logs/$name.$w.log" 2>&1 &
    w=$((w + 1))
  done
done < "$table"
wait || true

found=0
printf '%-24s %12s %10s %s\n' target runs exec/s findings
while read -r name program rest; do
  runs=0 rate=0
  for log in "$logs/$name".*.log; do
    r=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    e=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    runs=$((runs + ${r:-0}))
    rate=$((rate + ${e:-0}))
  done
  n=$(find "$root/fuzz/findings/$name" -type f | wc -l)
  [ "$n" -eq 0 ] || found=1
  printf '%-24s %12s %10s %s\n' "$name" "$runs" "$rate" "$n"
done < "$table"
if [ "$found" -ne 0 ]; then
  echo "fuzz_campaign: findings under fuzz/findings/ (the logs: $logs)"
  exit 1
fi
