#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Benchmarks are run by hand, never by CI: a CI run does not build them.
# CI builds cold (no compiler cache): precompiled headers and no debug info.
CI_ARGS=""
if [[ "${CI:-}" == "true" ]]; then
  CI_ARGS="-DKESTRIVON_PCH=ON"
  export KESTRIVON_CMAKE_ARGS="${KESTRIVON_CMAKE_ARGS:-} -DKESTRIVON_BENCH=OFF -DKESTRIVON_DEBUG_INFO=none $CI_ARGS"
fi
"$ROOT/scripts/bootstrap" --test
BUILD="${KESTRIVON_BUILD_DIR:-$ROOT/build}"

# Code that parses untrusted bytes or shares data between threads also runs
# under AddressSanitizer and UBSan, in a build of its own that compiles only
# what these programs link (cmake/Sanitize.cmake); line tables name the
# source lines in a report.
SANITIZED_TESTS=(
  test_core_ClipBlobTest
  test_core_ClipBytesTest
  test_core_ClipModelTest
  test_core_ConfigStoreTest
  test_core_HotkeyModelTest
  test_core_LabelListTest
  test_core_LayoutClampTest
  test_core_ListRowsTest
  test_core_PreviewLayoutTest
  test_core_RtfCodecTest
  test_core_ShellConfigTest
  test_core_SnippetItemsTest
  test_core_SnippetMacrosTest
  test_core_TapDetectorTest
  test_core_UiThemeTest
  test_db_BTreePrefetchTest
  test_db_SearchWorkerTest
  test_db_ClipCaptureServiceTest
  test_db_CopyToStoredRowTest
  test_db_HistorySearchTest
  test_db_UnicodeFunctionsTest
  test_db_SnippetTransferTest
  test_db_SnippetTreeDataTest
)
KESTRIVON_BUILD_DIR="$BUILD-sanitize" \
KESTRIVON_CMAKE_ARGS="-DKESTRIVON_SANITIZE=ON -DKESTRIVON_BENCH=OFF -DKESTRIVON_DEBUG_INFO=lines $CI_ARGS" \
KESTRIVON_TARGETS="${SANITIZED_TESTS[*]}" \
  "$ROOT/scripts/bootstrap"

exec "$ROOT/scripts/headless-session" "$ROOT/scripts/run-tests" "$BUILD" "$BUILD-sanitize" \
  "${SANITIZED_TESTS[@]}" -- "$@"
