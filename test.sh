#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$ROOT/scripts/bootstrap" --test
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"
exec "$ROOT/scripts/headless-session" \
  ctest --test-dir "$BUILD" --output-on-failure -j "${KESTRIVON_JOBS:-$(nproc)}" "$@"
