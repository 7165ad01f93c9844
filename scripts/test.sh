#!/usr/bin/env bash
# Sets everything up and runs every test: the normal build, then the build
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh all
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== tests (normal build)"
ctest --test-dir build --output-on-failure -j2 || status=1
echo "== tests (sanitizer build)"
ctest --test-dir build-sanitize --output-on-failure -j2 || status=1
echo "== fuzz targets"
scripts/fuzz.sh || status=1
exit $status
