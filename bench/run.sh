#!/usr/bin/env bash
# Builds the benchmarks (normal build) and runs the key-transform benchmark:
# medians of REPS repetitions of the transform and of a plain 32-byte
# AES-256-ECB loop measured in the same run, and their ratio.
# Other areas' benchmarks have scripts of their own beside this one.
set -euo pipefail
cd "$(dirname "$0")/.."
REPS=${REPS:-7}
scripts/setup.sh normal >/dev/null
out=$(mktemp)
build/bench/key_transform_bench --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
med = {b["run_name"]: b for b in doc["benchmarks"] if b.get("aggregate_name") == "median"}
ref = med["BM_AesEcb32Reference"]["rounds_per_s"]
kt = med["BM_KeyTransform"]["rounds_per_s"]
print(f"CPU: {doc['context'].get('num_cpus')} x {doc['context'].get('mhz_per_cpu')} MHz")
print(f"plain AES-256-ECB 32-byte loop: median {ref/1e6:.2f} M rounds/s")
print(f"key transform:                  median {kt/1e6:.2f} M rounds/s "
      f"({med['BM_KeyTransform']['reports']:.0f} progress reports per derivation)")
cp = med["BM_TransformCryptorPath"]["rounds_per_s"]
print(f"transform, cryptor path only:   median {cp/1e6:.2f} M rounds/s")
print(f"ratio transform / reference:    {kt/ref:.3f}")
print(f"ratio cryptor path / reference: {cp/ref:.3f}")
PY
rm -f "$out"
