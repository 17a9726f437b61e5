#!/usr/bin/env bash
# Builds everything and runs every test: scripts/test.sh [build-dir] [cmake options…]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
shift || true
"$ROOT/scripts/deps.sh" build test package
"$ROOT/scripts/build.sh" "$BUILD" -DTAMBERLIN_TESTS=ON "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --no-tests=error --output-on-failure --parallel "$(nproc)" --timeout 300 --label-exclude smoke
# The real-window test last, on its own.
ctest --test-dir "$BUILD" --no-tests=error --output-on-failure --label-regex smoke
