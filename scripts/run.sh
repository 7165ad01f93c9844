#!/usr/bin/env bash
# Sets everything up and runs Corvane: the terminal application, with the
# given arguments (--documents DIR chooses the documents folder).
# `scripts/run.sh cli ARGS...` runs the command-line tool instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh normal >&2
if [[ "${1:-}" == "cli" ]]; then
  shift
  exec build/src/cli/corvane-cli "$@"
fi
exec build/src/tui/corvane "$@"
