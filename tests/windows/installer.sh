#!/usr/bin/env bash
# The installer as a Windows user runs it, in a Wine prefix of its own: a silent install puts the
# bundle in the common VST3 folder and registers the uninstaller; the framework's host finds and
# loads the plug-in there; while a host holds the module, or a program holds another file of the
# bundle open, an upgrade and an uninstall fail and change nothing; a silent uninstall leaves the machine as it was, and a common VST3 folder that
# was there before the install stays.
#   installer.sh SETUP.exe HOST_TESTS.exe HOLD_MODULE.exe
set -euo pipefail
setup="$1" host_tests="$2" hold_module="$3"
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

# The zip beside the installer carries the same licence, notices and word of the source.
zip="${setup%-setup.exe}.zip"
python3 - "$zip" <<'PY' || fail "the zip lacks the licence, the notices or where the source is"
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
need = {"Nimbrale.vst3/Contents/Resources/" + n for n in ("LICENSE.txt", "copyright.txt", "SOURCE.txt")}
sys.exit(0 if need <= names else 1)
PY

run cmd /c exit 0 # makes the prefix
"$server" -w
inventory >"$work/before"

run "$setup" /S
"$server" -w
[ -f "$bundle/Contents/x86_64-win/Nimbrale.vst3" ] || fail "no module in the common VST3 folder"
grep -q '"Category": "Audio Module Class"' "$bundle/Contents/Resources/moduleinfo.json" || fail "no moduleinfo.json in the bundle"
# The GPL's conditions for object code: the licence, the notices and where the source is, installed.
cmp -s "$bundle/Contents/Resources/LICENSE.txt" "$(dirname "$0")/../../LICENSE" || fail "no licence installed"
grep -q "JUCE" "$bundle/Contents/Resources/copyright.txt" || fail "no copyright notices installed"
grep -q "corresponding source" "$bundle/Contents/Resources/SOURCE.txt" || fail "no word of where the source is"
[ -f "$drive/Program Files/Quillmoth/Nimbrale/uninstall.exe" ] || fail "no uninstaller"
run reg query "$key" /v DisplayName | grep -q "Nimbrale" || fail "not in the list of programs"
run reg query "$key" /v QuietUninstallString | grep -q "uninstall.exe\" /S" || fail "no quiet uninstall"
echo "installed:"; (cd "$drive" && find "Program Files/Common Files/VST3" "Program Files/Quillmoth" -type f)

NIMBRALE_TEST_VST3_BUNDLE='C:\Program Files\Common Files\VST3\Nimbrale.vst3' \
  run "$host_tests" --gtest_filter='*DawSeesTheIdentity*:*StateSavedByTheHost*' ||
  fail "the installed plug-in does not load or behave"
"$server" -w

# A program holds a file of the bundle: the module, loaded by a host, which stands for an older
# version, one byte longer; or moduleinfo.json, held open without delete sharing as a scanner may.
# An upgrade, then an uninstall, must fail and change nothing: not the bundle, not the list of
# programs, not the uninstaller.
module="$bundle/Contents/x86_64-win/Nimbrale.vst3"
printf 'x' >>"$module"
bundle_state() { (cd "$bundle" && find . -type f -exec sha256sum {} + | sort); }
bundle_state >"$work/held-before"
held_by() { # FILE (Windows path) [open]
  rm -f "$drive/ready" "$drive/stop"
  run "$hold_module" "$1" 'C:\ready' 'C:\stop' ${2:+"$2"} &
  holder=$!
  for _ in $(seq 300); do [ -f "$drive/ready" ] && break; sleep 0.1; done
  [ -f "$drive/ready" ] || fail "the holding program did not take $1"
  status=0; run "$setup" /S || status=$?
  [ "$status" != 0 ] || fail "the upgrade while $1 is held exited 0"
  upgrade_status=$status
  bundle_state | diff "$work/held-before" - || fail "the failed upgrade changed the bundle ($1 held)"
  run reg query "$key" /v DisplayVersion >/dev/null || fail "the failed upgrade removed the entry ($1 held)"
  # Run in place (_?=, which the uninstaller reads only unquoted: the folder's short name) so that
  # its own exit code is seen; otherwise it hands over to a copy of itself and exits 0 at once.
  status=0; run 'C:\Program Files\Quillmoth\Nimbrale\uninstall.exe' /S '_?=C:\PROGRA~1\QUILLM~1\NIMBRALE' || status=$?
  [ "$status" != 0 ] || fail "the uninstall while $1 is held exited 0"
  bundle_state | diff "$work/held-before" - || fail "the failed uninstall changed the bundle ($1 held)"
  run reg query "$key" /v DisplayName >/dev/null || fail "the failed uninstall removed the entry while the bundle stays ($1 held)"
  [ -f "$drive/Program Files/Quillmoth/Nimbrale/uninstall.exe" ] || fail "the failed uninstall removed the uninstaller ($1 held)"
  touch "$drive/stop"
  wait $holder
  rm -f "$drive/ready" "$drive/stop"
  echo "$1 held${2:+ open}: upgrade exit $upgrade_status, uninstall exit $status, nothing changed"
}
held_by 'C:\Program Files\Common Files\VST3\Nimbrale.vst3\Contents\x86_64-win\Nimbrale.vst3'
held_by 'C:\Program Files\Common Files\VST3\Nimbrale.vst3\Contents\Resources\moduleinfo.json' open

# The host has let go: the upgrade goes through.
run "$setup" /S || fail "the upgrade exited $?"
"$server" -w
! bundle_state | diff -q "$work/held-before" - >/dev/null || fail "the upgrade did not replace the module"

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

# A common VST3 folder that was there before the install (empty) is there after the uninstall.
mkdir -p "$drive/Program Files/Common Files/VST3"
inventory >"$work/before"
run "$setup" /S
"$server" -w
[ -f "$bundle/Contents/x86_64-win/Nimbrale.vst3" ] || fail "no module after the second install"
run 'C:\Program Files\Quillmoth\Nimbrale\uninstall.exe' /S
"$server" -w
inventory >"$work/after"
diff "$work/before" "$work/after" || fail "the uninstall changed the machine (> after, < before)"
echo "a common VST3 folder that was there before stays"
