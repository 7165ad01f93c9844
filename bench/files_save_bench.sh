#!/usr/bin/env bash
# Builds and runs the verified-save benchmark: medians of REPS repetitions of
# the file manager's save (with its read-back and comparison) and of the
# writer replacing the file without them, on the same 2,000-entry databases
# in the same run, and their ratio (wall time: both flush to disk).
set -euo pipefail
cd "$(dirname "$0")/.."
REPS=${REPS:-7}
scripts/setup.sh normal >/dev/null
cmake --build build --target files_save_bench >/dev/null
out=$(mktemp)
build/bench/files_save_bench --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
med = {b["run_name"]: b for b in doc["benchmarks"] if b.get("aggregate_name") == "median"}
for fmt, label in ((0, "KDB 1.x"), (1, "KDBX")):
    v = med[f"BM_VerifiedSave/{fmt}/2000/real_time"]["real_time"]
    w = med[f"BM_WriterPersistReference/{fmt}/2000/real_time"]["real_time"]
    print(f"{label:8s} 2000 entries: verified save {v:7.1f} ms, writer alone {w:7.1f} ms, ratio {v/w:.2f}")
PY
rm -f "$out"
