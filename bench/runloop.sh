#!/usr/bin/env bash
# Builds and runs the run-loop benchmark: medians of REPS repetitions of
# cross-thread hand-off (against a mutex + condition-variable queue) and of
# timer lateness (against clock_nanosleep), measured in the same run, and
# their ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
REPS=${REPS:-5}
BUILD=${BUILD:-build}
scripts/setup.sh normal >/dev/null
cmake --build "$BUILD" --target runloop_bench >/dev/null
out=$(mktemp)
"$BUILD"/bench/runloop_bench --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
med = {b["run_name"]: b for b in doc["benchmarks"] if b.get("aggregate_name") == "median"}
loop = med["BM_RunLoopPostFromAnotherThread"]["tasks_per_s"]
ref = med["BM_CondvarQueueReference"]["tasks_per_s"]
late = med["BM_RunLoopTimerLateness"]["lateness_us"]
sleep = med["BM_NanosleepLatenessReference"]["lateness_us"]
print(f"hand-off, run loop:            median {loop/1e6:.2f} M tasks/s")
print(f"hand-off, condvar queue:       median {ref/1e6:.2f} M tasks/s   ratio {loop/ref:.2f}")
print(f"2 ms timer lateness, run loop: median {late:.0f} us")
print(f"2 ms sleep lateness, nanosleep: median {sleep:.0f} us   ratio {late/max(sleep,1):.2f}")
PY
rm -f "$out"
