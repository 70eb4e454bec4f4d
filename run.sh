#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kestrivon on your display.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ -z "${DISPLAY:-}" ]]; then
  echo "run.sh: no DISPLAY: Kestrivon needs an X11 session" >&2
  exit 1
fi
"$ROOT/scripts/bootstrap"
exec "${KESTRIVON_BUILD_DIR:-$ROOT/build}/src/kestrivon" "$@"
