#!/usr/bin/env bash
# Runs the end-to-end tests against the built program:
#   run.sh PATH_TO_PROGRAM [PATH_TO_FAKE_DEVICES_PROGRAM]
# The fake-devices program defaults to ventalora-fake-devices beside the
# program; tests that need it are skipped when it is not there.
set -euo pipefail
cd "$(dirname "$0")"
export VENTALORA_BIN="$(realpath "${1:-../build/ventalora}")"
export VENTALORA_FAKE_BIN="$(realpath -m "${2:-${VENTALORA_FAKE_BIN:-$(dirname "$VENTALORA_BIN")/ventalora-fake-devices}}")"
[ -d node_modules ] || npm ci --no-audit --no-fund
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x900x24" node --test --test-concurrency=1 tests/
fi
exec node --test --test-concurrency=1 tests/
