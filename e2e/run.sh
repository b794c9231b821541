#!/usr/bin/env bash
# Runs the end-to-end tests against the built program: run.sh PATH_TO_PROGRAM
set -euo pipefail
cd "$(dirname "$0")"
export VENTALORA_BIN="$(realpath "${1:-../build/ventalora}")"
[ -d node_modules ] || npm ci --no-audit --no-fund
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" node --test --test-concurrency=1 tests/
fi
exec node --test --test-concurrency=1 tests/
