#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer + libFuzzer) and runs
# each for FUZZ_SECONDS (default 20) from its seed corpus in fuzz/corpus/<name>.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${FUZZ_SECONDS:-20}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$ROOT/build-fuzz" --target fuzzers -j "$(nproc)"
status=0
# Inputs that fail are kept under build-fuzz/artifacts, never in the checkout.
artifacts="$ROOT/build-fuzz/artifacts"
mkdir -p "$artifacts"
for target in "$ROOT"/build-fuzz/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  corpus="$ROOT/fuzz/corpus/$name"
  work=$(mktemp -d)
  [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
  echo "== fuzzing $name for ${SECONDS_EACH}s"
  if ! "$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$artifacts/$name-" "$work" \
      >"$work.log" 2>&1; then
    echo "FAILED: $name"; tail -50 "$work.log"; status=1
  else
    tail -1 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
exit $status
