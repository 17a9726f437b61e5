#!/usr/bin/env bash
# Builds the tool and starts it against the simulated meter (one meter holding a
# day's log, paced like the real 57600-baud line). Environment variables of the
# simulated driver (see the README) can be set before calling this script.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh" build
"$ROOT/scripts/build.sh" "$ROOT/build"
export LD_LIBRARY_PATH="$ROOT/build/drivers/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export TAMBERLIN_SIM_METERS="${TAMBERLIN_SIM_METERS:-1}"
exec "$ROOT/build/bin/tamberlin" "$@"
