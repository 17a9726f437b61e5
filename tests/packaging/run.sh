#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh (which runs lintian, appstreamcli
# validate and desktop-file-validate, and fails on their errors) and checks what it
# holds: exactly the files of files.txt, all owned by root, a man page for every
# program, the version of the build, the run-time dependencies the tool loads by
# name, the licence (Expat, the text of LICENSE) and a real maintainer, and a udev
# rule that matches the meter's bridge only.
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

# The licence: the package's copyright file says Expat for every file and holds the
# text of LICENSE, the metainfo says MIT, and the maintainer is a name and an address.
UNPACKED="$OUT/unpacked"
rm -rf "$UNPACKED"
dpkg-deb -x "$DEB" "$UNPACKED" || fail "dpkg-deb cannot unpack $DEB"
COPYRIGHT="$UNPACKED/usr/share/doc/tamberlin/copyright"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$COPYRIGHT" ||
  fail "the copyright file is not in the machine-readable format"
awk '/^Files: \*$/ { files = 1; next } files && /^License: / { print $2; exit }' "$COPYRIGHT" | grep -qx Expat ||
  fail "the copyright file's \"Files: *\" stanza does not say License: Expat"
# The licence's text as the copyright file holds it (one blank's indent, "." for an
# empty line), against LICENSE from its permission notice on.
# The stand-alone License paragraph, not the stanza's field.
awk 'prev == "" && /^License: Expat$/ { text = 1; next }
  text && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next } text { exit } { prev = $0 }' \
  "$COPYRIGHT" >"$OUT/licence.package"
sed -n '/^Permission is hereby granted/,$p' "$ROOT/LICENSE" >"$OUT/licence.source"
[ -s "$OUT/licence.source" ] && diff -u "$OUT/licence.source" "$OUT/licence.package" ||
  fail "the Expat text of the copyright file is not that of LICENSE"
grep -q '<project_license>MIT</project_license>' "$UNPACKED/usr/share/metainfo/org.tamberlin.Tamberlin.metainfo.xml" ||
  fail "the metainfo's project_license is not MIT"
maintainer="$(field Maintainer)"
[[ $maintainer =~ ^[^\<]+\ \<[^@\ ]+@[^@\ ]+\.[a-z]+\>$ ]] && [[ $maintainer != *.invalid\> ]] ||
  fail "Maintainer \"$maintainer\" is no name with a real address"

# The udev rule: every rule is well formed, and each one that grants something
# matches the meter's bridge (vendor 0403, product 6001, its product string) or the
# mark that such a rule sets. udevadm checks the file itself where it can.
RULE="$UNPACKED/usr/lib/udev/rules.d/70-tamberlin-ftdi.rules"
if command -v udevadm >/dev/null && udevadm verify --help >/dev/null 2>&1; then
  udevadm verify "$RULE" || fail "udevadm verify finds fault with the udev rule"
fi
awk '
  function bad(why) { printf "  %s:%d: %s\n", FILENAME, FNR, why; faults++ }
  /^[ \t]*(#|$)/ { next }
  {
    n = split($0, keys, /, */)
    vendor = product = string = mark = sets_mark = 0
    for (i = 1; i <= n; i++) {
      k = keys[i]
      if (k !~ /^[A-Z_]+(\{[^}]+\})?(==|!=|\+=|-=|:=|=)"[^"]*"$/) bad("not a key, an operator and a quoted value: " k)
      if (k ~ /^ATTRS?\{idVendor\}=="0403"$/) vendor = 1
      if (k ~ /^ATTRS?\{idProduct\}=="6001"$/) product = 1
      if (k ~ /^ATTRS?\{product\}=="FT232R USB UART"$/) string = 1
      if (k == "ENV{TAMBERLIN_METER}==\"1\"") mark = 1
      if (k == "ENV{TAMBERLIN_METER}=\"1\"") sets_mark = 1
    }
    rules++
    bridge = vendor && product && string
    if (!bridge && !mark) bad("matches more than the meter'"'"'s bridge (0403:6001, \"FT232R USB UART\"): " $0)
    if (sets_mark && !bridge) bad("marks a device that is not the meter'"'"'s bridge: " $0)
    # udev runs the rules in order: the mark must be set by an earlier one.
    if (mark && !marked) bad("matches the mark TAMBERLIN_METER that no rule before it sets: " $0)
    if (sets_mark) marked = 1
  }
  END {
    if (rules < 3) bad("expected the tty, USB device and latency rules, found " rules + 0)
    exit faults > 0
  }' "$RULE" || fail "the udev rule is not narrowed to the meter's bridge"
grep -q 'TAG+="uaccess"' "$RULE" && grep -q 'ATTR{device/latency_timer}="1"' "$RULE" ||
  fail "the udev rule lost its seat access or its latency setting"

echo "package test passed: $(basename "$DEB")"
