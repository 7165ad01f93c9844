#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer + libFuzzer) and runs
# each for FUZZ_SECONDS (default 20) from its seed corpus in fuzz/corpus/<name>.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${FUZZ_SECONDS:-20}
# The fuzz targets live in the sanitizer build (clang, coverage everywhere).
scripts/setup.sh sanitize
# Inputs that fail are kept under build-sanitize/fuzz-artifacts, never in the checkout.
artifacts="$ROOT/build-sanitize/fuzz-artifacts"
mkdir -p "$artifacts"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

# One target: fuzzes a copy of its corpus and writes its report (the header
# line, then the last line or, on a finding, "FAILED: name" and the log's tail).
fuzz_one() {
  local target=$1 name work
  name=$(basename "$target")
  work=$(mktemp -d)
  [[ -d "$ROOT/fuzz/corpus/$name" ]] && cp -r "$ROOT/fuzz/corpus/$name"/. "$work"/
  {
    echo "== fuzzing $name for ${SECONDS_EACH}s"
    if "$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$artifacts/$name-" "$work" >"$work.log" 2>&1; then
      tail -1 "$work.log"
    else
      echo "FAILED: $name"; tail -50 "$work.log"
    fi
  } >"$reports/$name"
  rm -rf "$work" "$work.log"
}

# As many targets at once as there are processors; reports in name order.
parallel=$(nproc)
targets=()
for target in "$ROOT"/build-sanitize/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  targets+=("$target")
  fuzz_one "$target" &
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
done
wait
status=0
for target in "${targets[@]}"; do
  report="$reports/$(basename "$target")"
  if [[ ! -s "$report" ]]; then
    echo "== fuzzing $(basename "$target")"; echo "FAILED: $(basename "$target") (no report)"; status=1
  elif cat "$report" && grep -q '^FAILED: ' "$report"; then
    status=1
  fi
done
exit $status
