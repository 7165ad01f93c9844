#!/usr/bin/env bash
# Builds and runs the KDBX open/save benchmark: medians of REPS repetitions,
# the time per entry, and the open's ratio to libxml2 parsing the same plain
# document in the same run (CPU time; the machine may be shared).
set -euo pipefail
cd "$(dirname "$0")/.."
REPS=${REPS:-5}
scripts/setup.sh normal >/dev/null
cmake --build build --target kdbx_bench >/dev/null
out=$(mktemp)
build/bench/kdbx_bench --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
med = {b["run_name"]: b for b in doc["benchmarks"] if b.get("aggregate_name") == "median"}
for n in (1000, 10000, 50000):
    o, x, s = med[f"BM_Open/{n}"], med[f"BM_XmlParseReference/{n}"], med[f"BM_Save/{n}"]
    print(f"{n:6d} entries: open {o['cpu_time']:8.1f} ms ({o['per_entry']*1e6:5.1f} us/entry), "
          f"XML parse alone {x['cpu_time']:8.1f} ms, open/parse {o['cpu_time']/x['cpu_time']:.2f}; "
          f"save {s['cpu_time']:8.1f} ms ({s['per_entry']*1e6:5.1f} us/entry)")
print(f"save's key transform (6000 rounds): {med['BM_SaveTransformReference']['cpu_time']:.2f} ms")
PY
rm -f "$out"
