#!/usr/bin/env bash
# Builds and runs the search benchmark: medians of REPS repetitions of typing
# a word into the search of 50,000 generated entries (filtering after every
# keystroke), the same with a full scan at every keystroke, and the reference
# substring scan of the same pre-folded texts, all in one run; CPU time, as
# the machine may be shared.
set -euo pipefail
cd "$(dirname "$0")/.."
REPS=${REPS:-5}
scripts/setup.sh normal >/dev/null
cmake --build build --target search_bench >/dev/null
out=$(mktemp)
build/bench/search_bench --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
med = {b["run_name"]: b for b in doc["benchmarks"] if b.get("aggregate_name") == "median"}
def per_key(name):
    b = med[name]
    return b["cpu_time"] / b["keystrokes"]
t, f, r = per_key("BM_TypeWord"), per_key("BM_TypeWordFullScans"), per_key("BM_SubstringScanReference")
print(f"50,000 entries, {med['BM_TypeWord']['keystrokes']:.0f} keystrokes, {med['BM_TypeWord']['found']:.0f} found at the end")
print(f"search as typed:             {t:6.2f} ms per keystroke (median CPU time)")
print(f"search, full scan each key:  {f:6.2f} ms per keystroke")
print(f"reference substring scan:    {r:6.2f} ms per keystroke")
print(f"ratio typed / reference:     {t/r:.2f}")
print(f"ratio full scan / reference: {f/r:.2f}")
print(f"building the list (fold + sort): {med['BM_BuildIndex']['cpu_time']:.0f} ms")
PY
rm -f "$out"
