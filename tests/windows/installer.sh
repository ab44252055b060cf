#!/usr/bin/env bash
# The installer as a Windows user runs it, in a Wine prefix of its own: a silent install puts the
# bundle in the common VST3 folder and registers the uninstaller; the framework's host finds and
# loads the plug-in there; a silent uninstall leaves the machine as it was.
#   installer.sh SETUP.exe HOST_TESTS.exe
set -euo pipefail
setup="$1" host_tests="$2"
. "$(dirname "$0")/own_prefix.sh"
fail() { echo "FAIL: $*"; exit 1; }

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillmoth Nimbrale'
drive="$WINEPREFIX/drive_c"
bundle="$drive/Program Files/Common Files/VST3/Nimbrale.vst3"
# What is on the machine, but the system's own folders and the temporary ones, which Wine and
# every program run write to.
inventory() {
  (cd "$drive" && find . -path ./windows -prune -o -ipath '*/temp' -prune -o -print | sort)
}

run cmd /c exit 0 # makes the prefix
"$server" -w
inventory >"$work/before"

run "$setup" /S
"$server" -w
[ -f "$bundle/Contents/x86_64-win/Nimbrale.vst3" ] || fail "no module in the common VST3 folder"
[ -f "$drive/Program Files/Quillmoth/Nimbrale/uninstall.exe" ] || fail "no uninstaller"
run reg query "$key" /v DisplayName | grep -q "Nimbrale" || fail "not in the list of programs"
run reg query "$key" /v QuietUninstallString | grep -q "uninstall.exe\" /S" || fail "no quiet uninstall"
echo "installed:"; (cd "$drive" && find "Program Files/Common Files/VST3" "Program Files/Quillmoth" -type f)

NIMBRALE_TEST_VST3_BUNDLE='C:\Program Files\Common Files\VST3\Nimbrale.vst3' \
  run "$host_tests" --gtest_filter='*DawSeesTheIdentity*:*StateSavedByTheHost*' ||
  fail "the installed plug-in does not load or behave"
"$server" -w

# The uninstaller runs from a copy of itself in the temporary folder; the server waits for it.
run 'C:\Program Files\Quillmoth\Nimbrale\uninstall.exe' /S
"$server" -w
inventory >"$work/after"
if ! diff "$work/before" "$work/after"; then
  fail "the uninstall left the files above (> after, < before)"
fi
if run reg query "$key" >/dev/null 2>&1; then
  fail "the uninstall left its entry in the list of programs"
fi
echo "installed, loaded and uninstalled without a trace"
