#!/usr/bin/env bash
# Builds and runs the benchmark of a 50,000-entry database on the screens:
# opening it and showing its root group, against "corvane-cli ls" of the same
# file in the same run (wall-clock medians of REPS repetitions; the tool runs
# as a process of its own), and typing a word into its search tab with the
# window laid out after every keystroke.
set -euo pipefail
cd "$(dirname "$0")/.."
REPS=${REPS:-5}
scripts/setup.sh normal >/dev/null
cmake --build build --target open_show_bench corvane-cli >/dev/null
out=$(mktemp)
build/bench/open_show_bench --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
med = {b["run_name"]: b for b in doc["benchmarks"] if b.get("aggregate_name") == "median"}
show, ls = med["BM_OpenAndShowRoot/real_time"], med["BM_CliLs/real_time"]
print(f"open + show the root group: {show['real_time']:7.0f} ms wall ({show['cpu_time']:.0f} ms CPU), {show['rows']:.0f} rows laid out")
print(f"corvane-cli ls:             {ls['real_time']:7.0f} ms wall ({ls['tool_cpu_ms']:.0f} ms CPU)")
print(f"ratio screen / cli ls:      {show['real_time']/ls['real_time']:.2f} wall, {show['cpu_time']/ls['tool_cpu_ms']:.2f} CPU")
t = med["BM_TypeIntoSearchTab/real_time"]
print(f"search tab, per keystroke:  {t['real_time']/t['keystrokes']:7.1f} ms wall ({t['cpu_time']/t['keystrokes']:.1f} ms CPU) "
      f"with filter, results table and layout")
PY
rm -f "$out"
