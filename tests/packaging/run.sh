#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh (which runs lintian, appstreamcli
# validate and desktop-file-validate, and fails on their errors) and checks what it holds: exactly the files of files.txt, all owned by
# root, a man page for every program, the version of the build, and the run-time
# dependencies the tool loads by name.
#   tests/packaging/run.sh <output-dir>
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
OUT="${1:?usage: run.sh <output-dir>}"

fail() { echo "package test FAILED: $*"; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps lintian appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh package installs it)"
done

LOG="$(mktemp)"
trap 'rm -f "$LOG"' EXIT
PACKAGE_NO_DEPS=1 "$ROOT/scripts/package.sh" "$OUT" >"$LOG" 2>&1
status=$?
grep -v '^\[[0-9]*/[0-9]*\] ' "$LOG"
[ "$status" -eq 0 ] || fail "scripts/package.sh exited with $status"
DEB="$(tail -n 1 "$LOG")"
[ -f "$DEB" ] || fail "no package at \"$DEB\""

# The files, against the list; directories are implied by them.
dpkg-deb --contents "$DEB" >"$LOG" || fail "dpkg-deb cannot read $DEB"
awk '$1 !~ /^d/ && $1 !~ /^l/ { sub(/^\.\//, "", $6); print $6 }' "$LOG" | sort >"$OUT/files.actual"
grep -v "^#" "$HERE/files.txt" | sort >"$OUT/files.expected"
if ! diff -u "$OUT/files.expected" "$OUT/files.actual"; then
  fail "the package's files differ from tests/packaging/files.txt (- missing, + unexpected)"
fi
awk '$2 != "root/root" { bad = 1; print "  not root/root: " $0 } END { exit bad }' "$LOG" || fail "files not owned by root"

# A man page for every program.
for program in $(awk '$1 ~ /^-..x/ && $6 ~ /^\.\/usr\/bin\// { sub(/^\.\/usr\/bin\//, "", $6); print $6 }' "$LOG"); do
  grep -q "^usr/share/man/man1/$program\.1\.gz$" "$OUT/files.actual" || fail "no man page for $program"
done

# The version of the build, and what the tool needs besides its libraries.
field() { dpkg-deb --field "$DEB" "$1"; }
project_version="$(sed -n 's/^project(tamberlin VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
[ "$(field Package)" = "tamberlin" ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$project_version" ] || fail "Version \"$(field Version)\" is not the project's $project_version (packaging/debian/changelog)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is \"$(field Architecture)\""
depends="$(field Depends)"
for need in libqt6widgets6 libc6 qt6-qpa-plugins fonts-liberation; do
  case ", $depends," in *", $need"[\ ,]*) ;; *) fail "Depends lacks $need: $depends" ;; esac
done

echo "package test passed: $(basename "$DEB")"
