#!/usr/bin/env bash
# Checks the layer's rules on the tree and on the built program: only platform/qt/ and
# platform/testing/ include Qt; the system's code includes nothing of either; the
# core (logdata/, chart/, meter/, export/ but their *_dlg.cpp files) includes nothing
# of the dialog; the program holds no test seam, and tamberlin-log nothing of the dialog.
#   tests/layout/check.sh <source-dir> <program>
set -euo pipefail
ROOT="$1"
PROGRAM="$2"
status=0
qt_include='#include *[<"](Q[A-Za-z]+|qt[a-z]+\.h)[>"/]'

found=$(grep -nE "$qt_include" "$ROOT"/platform/*.h || true)
if [ -n "$found" ]; then
  echo "the layer's public headers include Qt:"; echo "$found"; status=1
fi
found=$(grep -rnE "$qt_include|#include *\"platform/(qt|testing)/" \
  "$ROOT"/app "$ROOT"/ui "$ROOT"/meter "$ROOT"/logdata "$ROOT"/chart "$ROOT"/export "$ROOT"/cli "$ROOT"/archive || true)
if [ -n "$found" ]; then
  echo "the system's code includes Qt or the layer's insides:"; echo "$found"; status=1
fi
found=$(find "$ROOT"/logdata "$ROOT"/chart "$ROOT"/meter "$ROOT"/export "$ROOT"/cli -name '*.h' -o -name '*.cpp' |
  grep -v '_dlg\.cpp$' | xargs grep -nE '#include *"(ui|app)/' || true)
if [ -n "$found" ]; then
  echo "the core or the command line includes the dialog's headers:"; echo "$found"; status=1
fi
# The archive is core without a dialog: nothing of the dialog, the program or the layer.
found=$(grep -rnE '#include *"(ui|app|platform)/' "$ROOT"/archive || true)
if [ -n "$found" ]; then
  echo "the archive includes the dialog, the program or the layer:"; echo "$found"; status=1
fi
[ -x "$PROGRAM" ] || { echo "$PROGRAM is missing"; exit 1; }
found=$(nm -C "$PROGRAM" | grep -E ' AfxTest' || true)
if [ -n "$found" ]; then
  echo "the program holds test seams:"; echo "$found"; status=1
fi
if [ "$(basename "$PROGRAM")" != tamberlin ]; then
  found=$(nm -C "$PROGRAM" | grep -E 'CLoggerDlg|CAboutDlg|CLoggerApp' || true)
  if [ -n "$found" ]; then
    echo "$(basename "$PROGRAM") holds the dialog's code:"; echo "$found" | head -20; status=1
  fi
fi
[ "$status" -eq 0 ] && echo "layer rules hold"
exit "$status"
