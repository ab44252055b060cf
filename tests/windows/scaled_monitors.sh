#!/usr/bin/env bash
# The VST3 on Windows desktops scaled to 150 % and 200 %, in a Wine prefix of its own whose
# desktop is set to 144 and then 192 dots per inch (as Windows' display settings set it): a host
# that sets no content scale gets an editor of the monitor's scale (the module test
# EditorFollowsTheMonitorWhenTheHostSetsNoScale, told the scale to expect).
#   scaled_monitors.sh VST3_TESTS.exe
set -euo pipefail
tests="$1"
. "$(dirname "$0")/own_prefix.sh"

failed=0
for case in "144 1.5" "192 2" "96 1"; do
  read -r dpi scale <<< "$case"
  run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f > /dev/null
  "$server" -w
  if NIMBRALE_MONITOR_SCALE=$scale run "$tests" --gtest_filter='*EditorFollowsTheMonitorWhenTheHostSetsNoScale'; then
    echo "ok      $dpi dpi: the editor at $scale"
  else
    echo "FAILED  $dpi dpi: the editor not at $scale"; failed=1
  fi
done
exit $failed
