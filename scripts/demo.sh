#!/usr/bin/env bash
# Builds the tool and starts it against the simulated meter (one meter holding a
# day's log, paced like the real 57600-baud line). Environment variables of the
# simulated driver (see the README) can be set before calling this script.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh" build
# The demo installs no test tools: without GoogleTest the tree is built without its
# tests (scripts/test.sh installs it and turns them on again).
tests=ON
dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed" || tests=OFF
[ "$tests" = ON ] || echo "GoogleTest is not installed: building the tool without its tests"
"$ROOT/scripts/build.sh" "$ROOT/build" -DTAMBERLIN_TESTS="$tests"
export LD_LIBRARY_PATH="$ROOT/build/drivers/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export TAMBERLIN_SIM_METERS="${TAMBERLIN_SIM_METERS:-1}"
exec "$ROOT/build/bin/tamberlin" "$@"
