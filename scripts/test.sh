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
ctest --test-dir build --output-on-failure -j2 --output-junit "$logs/normal.xml" || status=1
echo "== tests (sanitizer build)"
ctest --test-dir build-sanitize --output-on-failure -j2 --output-junit "$logs/sanitize.xml" || status=1
echo "== fuzz targets"
scripts/fuzz.sh 2>&1 | tee "$logs/fuzz" || status=1

# Test programs by their JUnit record: "run" passed, "fail" and "notrun" did
# not; a build whose report is missing counts as one failure.
junitCount() { xmllint --xpath "count(//testcase[$2])" "$1"; }
passed=0
failed=0
for build in normal sanitize; do
  [[ -s "$logs/$build.xml" ]] || { echo "no test report from the $build build" >&2; failed=$((failed + 1)); continue; }
  passed=$((passed + $(junitCount "$logs/$build.xml" "@status='run'")))
  failed=$((failed + $(junitCount "$logs/$build.xml" "@status='fail' or @status='notrun'")))
done
fuzzed=$(grep -c '^== fuzzing' "$logs/fuzz" || true)
fuzzFailed=$(grep -c '^FAILED: ' "$logs/fuzz" || true)
passed=$((passed + fuzzed - fuzzFailed))
failed=$((failed + fuzzFailed))
((failed == 0)) || status=1
echo "$passed passed, $failed failed"
exit $status
