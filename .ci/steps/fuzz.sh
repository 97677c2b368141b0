#!/usr/bin/env bash
# The fuzz targets of the text and path conversions: each input of their
# committed corpora once, then each target for a bounded number of runs from a
# fixed seed. What a run finds that is new stays in $CI_SCRATCH/fuzz; an input
# that fails a target is kept there, and its message shown.
. "$(dirname "$0")/../lib.sh"
cmake --workflow --preset fuzz
# The same runs each time. A wrong bound on a four-byte UTF-8 lead byte (the
# corpus holds no such character) took the quoting's target 90,597 runs to
# find from this seed, and at most some 240,000 from any of twelve others, so
# each target makes 400,000. The time limit only guards
# against a machine so slow that the step would take far longer than its usual
# three minutes.
runs=400000
for target in wtf8 long_path quote; do
  found=$CI_SCRATCH/fuzz/$target
  rm -rf "$found"
  mkdir -p "$found"
  "build/fuzz/fuzz/${target}_fuzz" -seed=1 -runs=$runs -max_total_time=300 -print_final_stats=1 \
    -artifact_prefix="$found/" "$found" "fuzz/corpus/$target" >"$found.log" 2>&1 || {
    grep -v '^#' "$found.log" | tail -n 30
    fail "the fuzz target $target failed; the input is in $found (add it to its unit's table)"
  }
  done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$found.log")
  echo "$target: $done_runs runs of $runs, $(find "$found" -type f | wc -l) new inputs in $found"
done
