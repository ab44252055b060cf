#!/usr/bin/env bash
# Steinberg's validator (with its extensive tests, -e) and moduleinfotool -validate on a VST3 bundle,
# with the tools that scripts/vst3-tools built from Debian's source of the SDK. Any failure fails.
#   steinberg_validator.sh TOOLS_DIR BUNDLE [RUNNER]   (RUNNER: cmake/wine-run for the Windows tools)
set -euo pipefail
tools="$1" bundle="$2" runner="${3:-}"
ext=""; [ -n "$runner" ] && ext=.exe
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
rc=0
$runner "$tools/validator$ext" -e "$bundle" >"$log" 2>&1 || rc=$?
result="$(grep -a 'Result:' "$log" | tail -n1)"
echo "validator -e $bundle: ${result:-no result} (exit $rc)"
if [ $rc != 0 ] || ! echo "$result" | grep -q ' 0 tests failed'; then
  grep -a -B2 -A6 'FAILED\|Failed' "$log" | head -n 80
  exit 1
fi
info="$bundle/Contents/Resources/moduleinfo.json"
[ -f "$info" ] || { echo "no $info"; exit 1; }
rc=0
out="$($runner "$tools/moduleinfotool$ext" -validate -path "$bundle" -infopath "$info" 2>&1)" || rc=$?
echo "moduleinfotool -validate: exit $rc${out:+: $out}"
[ $rc = 0 ]
