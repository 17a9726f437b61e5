#!/usr/bin/env bash
# The systemd user units pass systemd-analyze verify without a word (the build tree's
# copies, which run the built tamberlin-log; their man page from the source tree), and
# the udev rule starts a template that exists.
#   tests/packaging/units.sh <build-dir> <source-dir>
set -uo pipefail
BUILD="${1:?usage: units.sh <build-dir> <source-dir>}"
ROOT="${2:?usage: units.sh <build-dir> <source-dir>}"
fail() { echo "units test FAILED: $*"; exit 1; }

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed, so the units cannot be checked here; scripts/deps.sh test installs systemd"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi

UNITS="$BUILD/packaging/systemd-build-tree"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$TMP/man/man1" "$TMP/runtime"
chmod 700 "$TMP/runtime"
cp "$ROOT/cli/tamberlin-log.1" "$TMP/man/man1/"

# The user manager's check wants a runtime folder; Documentation= is looked up by man.
cd "$UNITS" || fail "no units in $UNITS"
units=(*.service *.timer)
out="$(HOME="$TMP" MANPATH="$TMP/man" XDG_RUNTIME_DIR="$TMP/runtime" systemd-analyze --user verify "${units[@]}" 2>&1)"
status=$?
[ "$status" -eq 0 ] || fail "systemd-analyze verify exited with $status: $out"
[ -z "$out" ] || fail "systemd-analyze verify said: $out"

# The unit the udev rule asks for is one of these, by its template.
wanted="$(sed -n 's/.*ENV{SYSTEMD_USER_WANTS}+="\([^"]*\)".*/\1/p' "$ROOT/packaging/70-tamberlin-ftdi.rules")"
[ -n "$wanted" ] || fail "the udev rule starts no user unit"
template="${wanted%%@*}@.service"
[ -f "$UNITS/$template" ] || fail "the udev rule asks for $wanted, but there is no $template"
echo "units test passed: ${units[*]}"
