#!/usr/bin/env bash
# The interface writes its EDF+ test files (with what each must hold) into a
# temporary folder; EDFlib's reader then opens and checks every one.
set -euo pipefail
checker="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd "$root/ui" && EDF_OUT_DIR="$out" npx vitest run src/report/edf.test.ts -t 'files for the EDF\+ reader' >/dev/null)
shopt -s nullglob
expects=("$out"/*.expect)
[ "${#expects[@]}" -gt 0 ] || { echo "no EDF files were written" >&2; exit 1; }
"$checker" "${expects[@]}"
