#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build, then the build
# under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz
# target for a short while. Ends with one line "N passed, N failed" counting
# test programs (both builds) and fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh all
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "== tests (normal build)"
ctest --test-dir build --output-on-failure -j2 2>&1 | tee "$logs/normal" || status=1
echo "== tests (sanitizer build)"
ctest --test-dir build-sanitize --output-on-failure -j2 2>&1 | tee "$logs/sanitize" || status=1
echo "== fuzz targets"
scripts/fuzz.sh 2>&1 | tee "$logs/fuzz" || status=1

passed=$(cat "$logs/normal" "$logs/sanitize" | grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' || true)
failed=$(cat "$logs/normal" "$logs/sanitize" | grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(Failed|Timeout|Exception|Not Run)' || true)
fuzzed=$(grep -c '^== fuzzing' "$logs/fuzz" || true)
fuzzFailed=$(grep -c '^FAILED: ' "$logs/fuzz" || true)
passed=$((passed + fuzzed - fuzzFailed))
failed=$((failed + fuzzFailed))
((failed == 0)) || status=1
echo "$passed passed, $failed failed"
exit $status
