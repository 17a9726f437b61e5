#!/usr/bin/env bash
# Runs every command example of the README, drivers/sim/README.md and the man pages,
# as written and in order, against the simulated meter, each document in a temporary
# folder of its own, and checks that every command exits with 0.
#   tests/docs/examples.sh <build-dir>
# Every block of commands carries a mark on the line before it:
#   Markdown:  <!-- example -->  or  <!-- not run: REASON -->   before a ```sh fence
#   man page:  .\" example       or  .\" not run: REASON        before .nf (or .EX)
# A block without a mark, and a fence that does not say what it holds, fail the test.
# The examples start from the source folder after a build ("build" there is the build
# tree): the READMEs' with nothing set, the man pages' as the installed program runs,
# with tamberlin-log on PATH and a meter attached (the build tree's and the simulated
# one).
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$(cd "${1:?usage: examples.sh <build-dir>}" && pwd)"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "examples test FAILED: $*"
  exit 1
}
[ -x "$BUILD/bin/tamberlin-log" ] && [ -f "$BUILD/drivers/sim/libftd2xx.so" ] || fail "build $BUILD first"

# Writes the runnable commands of a document as a script that checks each one's exit
# status; prints the marks' faults on standard error and exits 1 on any.
extract() {  # <document> <markdown|man> <script>
  awk -v doc="$1" -v kind="$2" '
    function fault(why) { printf "  %s:%d: %s\n", doc, FNR, why > "/dev/stderr"; faults++ }
    function quote(s) { gsub(/\x27/, "\x27\\\x27\x27", s); return "\x27" s "\x27" }
    function emit(line, number) {
      if (kind == "man") { gsub(/\\-/, "-", line); gsub(/\\e/, "\\", line); gsub(/\\&/, "", line) }
      if (!continued) printf "echo %s\n", quote("+ " doc ":" number ": " line)
      print line
      continued = line ~ /\\$/
      if (!continued) {
        printf "rc=$?; [ $rc -eq 0 ] || { echo \"FAILED (exit $rc)\" %s; fails=$((fails + 1)); }\n", quote(doc ":" number ": " line)
        commands++
      }
    }
    BEGIN { print "fails=0" }
    kind == "markdown" && inblock && /^ *```/ { inblock = 0; mark = ""; next }
    kind == "markdown" && inblock { if (mode == "run") { sub(/^ */, ""); emit($0, FNR) } next }
    kind == "markdown" && /^ *```/ {
      info = $0; sub(/^ *```/, "", info)
      if (info == "") fault("a fence that does not say what it holds (sh, ini, text, ...)")
      inblock = 1; mode = "skip"
      if (info ~ /^(sh|bash|shell|console)$/) {
        if (mark == "example") mode = "run"
        else if (mark !~ /^not run: ./) fault("a block of commands without <!-- example --> or <!-- not run: REASON --> before it")
      }
      next
    }
    kind == "markdown" {
      mark = ""
      if ($0 ~ /^ *<!-- example -->$/) mark = "example"
      else if ($0 ~ /^ *<!-- not run: .*[^ ] -->$/) { mark = $0; sub(/^ *<!-- /, "", mark); sub(/ -->$/, "", mark) }
      next
    }
    kind == "man" && inblock && /^\.(fi|EE)/ { inblock = 0; next }
    kind == "man" && inblock { if (mode == "run" && $0 !~ /^\./) emit($0, FNR); next }
    kind == "man" && /^\.(nf|EX)/ {
      inblock = 1; mode = "skip"
      if (prev == ".\\\" example") mode = "run"
      else if (prev !~ /^\.\\" not run: ./) fault("a block without .\\\" example or .\\\" not run: REASON before it")
    }
    kind == "man" { prev = $0 }
    END { print "exit $fails"; printf "%d\n", commands > "/dev/stderr"; exit faults > 0 }
  ' "$ROOT/$1" >"$3" 2>"$3.err"
}

total=0
failed=0
for entry in README.md:markdown drivers/sim/README.md:markdown cli/tamberlin-log.1:man \
  packaging/man/tamberlin.1:man packaging/man/tamberlin-pty-meter.1:man; do
  doc=${entry%%:*}
  kind=${entry##*:}
  script="$WORK/$(echo "$doc" | tr / _).sh"
  if ! extract "$doc" "$kind" "$script"; then
    cat "$script.err"
    fail "$doc: unmarked blocks"
  fi
  count=$(tail -n 1 "$script.err")
  total=$((total + count))
  [ "$count" -gt 0 ] || continue

  folder="$WORK/$(echo "$doc" | tr / _).run"
  mkdir -p "$folder/home"
  environment=(HOME="$folder/home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TZ="${TZ:-UTC}")
  ln -s "$BUILD" "$folder/build"
  if [ "$kind" = man ]; then
    environment=(HOME="$folder/home" PATH="$BUILD/bin:/usr/local/bin:/usr/bin:/bin" LANG=C.UTF-8 TZ="${TZ:-UTC}"
      TAMBERLIN_DRIVER="$BUILD/drivers/sim/libftd2xx.so" TAMBERLIN_SIM_PACE=fast)
  fi
  # A sanitizer build's settings go along: the examples are the tool's, not the run's.
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && environment+=("$name=${!name}")
  done
  (cd "$folder" && env -i "${environment[@]}" timeout 120 bash "$script" </dev/null >"$folder.log" 2>&1)
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "examples test: $doc: $status command(s) failed (or the run timed out):"
    sed 's/^/    /' "$folder.log" | tail -n 40
    failed=$((failed + 1))
  else
    echo "examples test: $doc: $count command(s) ran and exited with 0"
  fi
done
[ "$total" -gt 0 ] || fail "no example was found to run"
[ "$failed" -eq 0 ] || fail "$failed document(s) have failing examples"
echo "examples test passed: $total commands"
