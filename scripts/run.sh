#!/usr/bin/env bash
# Sets everything up and runs Corvane's command-line tool with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh normal >&2
exec build/src/cli/corvane-cli "$@"
