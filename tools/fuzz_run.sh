#!/bin/sh
# One fuzz target's run as a test: a fixed number of runs with a fixed seed,
# starting from its committed corpus, so that the same build and corpus give
# the same run. New inputs and a crash input go to a work folder of the build
# tree, never into the corpus.
# Usage: fuzz_run.sh PROGRAM CORPUS WORKDIR RUNS MAX_LEN DICT ("-": none)
set -eu
program=$1 corpus=$2 work=$3 runs=$4 max_len=$5 dict=${6:--}
rm -rf "$work"
mkdir -p "$work/new"
set -- -seed=1 -runs="$runs" -max_len="$max_len" -timeout=60 -artifact_prefix="$work/" -print_final_stats=1
if [ "$dict" != "-" ]; then set -- "$@" -dict="$dict"; fi
exec "$program" "$@" "$work/new" "$corpus"
