#!/usr/bin/env bash
# The webserver tests drive Debian's Chromium through playwright-core from npm.
# Installs the locked packages into tests/webserver/node_modules when they are
# missing or the lock file changed since the last install.
set -euo pipefail
if ! command -v npm >/dev/null; then
  echo "setup: installing nodejs and npm"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
cd "$(dirname "$0")/../../tests/webserver"
stamp=node_modules/.corvane-lock
if [[ -f "$stamp" ]] && cmp -s package-lock.json "$stamp"; then
  exit 0
fi
echo "setup: installing the webserver tests' npm packages"
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
