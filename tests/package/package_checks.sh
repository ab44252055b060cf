#!/usr/bin/env bash
# The Debian package and the tarball, used as a user gets them:
# - the package as Debian's checker sees it: no errors, only the warnings named in the README;
# - installed for real with apt-get (its declared dependencies resolved), then used with an empty
#   HOME, so that no copy in the user's folders can answer: lv2ls, JUCE's VST3 host, the LV2
#   through lilv, the tools from PATH, their manual pages, the desktop entry and AppStream file,
#   the Standalone through JACK;
# - purged: dpkg knows nothing of it and no file it installed remains;
# - the tarball unpacked into a temporary prefix, and the LV2 found there through LV2_PATH.
# Installing needs root (or sudo): CI runs as root on a machine of its own. A machine that already
# has the package installed is left alone.
# Usage: package_checks.sh OUT_DIR BUILD_DIR
set -uo pipefail
out=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
uri=https://quillmoth.example/plugins/nimbrale
host_tests=$build/tests/host/nimbrale_host_tests_artefacts/RelWithDebInfo/nimbrale_host_tests
lv2_tests=$build/tests/host/nimbrale_lv2_messages_test
lv2_ui_tests=$build/tests/host/nimbrale_lv2_ui_test
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
deb=$(ls "$out"/nimbrale_*_amd64.deb)
tarball=$(ls "$out"/nimbrale-*-linux-x86_64.tar.gz)
work=$(mktemp -d)
installed_here=0
cleanup() {
  [ $installed_here = 1 ] && dpkg -s nimbrale > /dev/null 2>&1 && $sudo apt-get purge -y -qq nimbrale > /dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

failed=0
check() { # name command...
  local name=$1; shift
  if "$@" > check.log 2>&1; then echo "ok      $name"; else echo "FAILED  $name: $(head -c 800 check.log)"; failed=1; fi
}

echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Depends Recommends | sed 's/^/  /'

# Debian's checker.
lintian --no-tag-display-limit "$deb" > lintian.txt 2>&1
lintian_clean() {
  local errors unknown
  errors=$(grep '^E: ' lintian.txt)
  unknown=$(grep '^W: ' lintian.txt | sed 's/^W: [^ ]* //' | awk '{print $1}' | sort -u |
            grep -vxF -f <(grep -v '^#' "$root/packaging/lintian-known.txt" | awk 'NF {print $1}'))
  [ -z "$errors" ] && [ -z "$unknown" ] || { echo "errors: $errors"; echo "warnings not in the list: $unknown"; cat lintian.txt; return 1; }
}
check "lintian: no errors, only the known warnings" lintian_clean

if dpkg -s nimbrale > /dev/null 2>&1; then
  echo "FAILED  nimbrale is already installed on this machine: the check leaves it alone"
  exit 1
fi
check "apt-get installs the package and its dependencies" $sudo apt-get install -y -qq "$deb"
installed_here=1
dpkg -L nimbrale > installed.txt
echo "installed $(wc -l < installed.txt) paths"

# Used with an empty HOME and no search paths of the user's.
(
  export HOME=$work/home
  mkdir -p "$HOME"
  unset LV2_PATH VST3_PATH XDG_CONFIG_HOME XDG_DATA_HOME
  check "lv2ls lists the URI" bash -c "lv2ls | grep -qxF '$uri'"
  check "JUCE's VST3 host finds and loads /usr/lib/vst3/Nimbrale.vst3" \
    env NIMBRALE_TEST_VST3_BUNDLE=/usr/lib/vst3/Nimbrale.vst3 "$host_tests" \
    --gtest_filter='Formats/Hosted.DawSeesTheIdentityParametersAndLayouts/VST3:Formats/Hosted.StateSavedByTheHostRestoresIntoAnotherInstance/VST3:HostedVst3.*'
  check "the LV2 answers a lilv host from /usr/lib/lv2" env NIMBRALE_TEST_LV2_PATH=/usr/lib/lv2 "$lv2_tests"
  check "the LV2's editor from /usr/lib/lv2 opens at the host's scale factor" \
    env NIMBRALE_TEST_LV2_PATH=/usr/lib/lv2 xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" "$lv2_ui_tests"
  check "nimbrale-render --help runs from PATH" \
    bash -c '[ "$(command -v nimbrale-render)" = /usr/bin/nimbrale-render ] && nimbrale-render --help | grep -q "changes only the readout"'
  check "the installed tools render" \
    bash -c 'nimbrale-demo-clip clip.wav && nimbrale-render clip.wav wet.wav --preset Default && [ "$(head -c 4 wet.wav)" = RIFF ]'
  for page in nimbrale nimbrale-render nimbrale-demo-clip; do
    check "man -w $page finds its page" bash -c "man -w $page | grep -q '^/usr/share/man/man1/$page.1.gz$'"
  done
  check "desktop-file-validate passes" desktop-file-validate /usr/share/applications/com.quillmoth.nimbrale.desktop
  check "appstreamcli validate passes" appstreamcli validate --no-net /usr/share/metainfo/com.quillmoth.nimbrale.metainfo.xml
  check "the Standalone plays through JACK" "$root/tests/host/jack/standalone_jack.sh" /usr/bin/nimbrale
  exit $failed
) || failed=1

check "apt-get purges the package" $sudo apt-get purge -y -qq nimbrale
installed_here=0
check "dpkg knows nothing of it" bash -c '! dpkg -L nimbrale'
nothing_left() {
  local left=0
  while IFS= read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then echo "left: $path"; left=1; fi
  done < installed.txt
  for dir in /usr/lib/vst3/Nimbrale.vst3 /usr/lib/lv2/Nimbrale.lv2 /usr/share/doc/nimbrale; do
    if [ -e "$dir" ]; then echo "left: $dir"; left=1; fi
  done
  return $left
}
check "no file it installed remains" nothing_left

# The tarball, unpacked into a temporary prefix.
prefix=$work/prefix
mkdir -p "$prefix"
check "the tarball unpacks into a prefix" \
  bash -c "tar -xzf '$tarball' -C '$prefix' --strip-components=1 && [ -x '$prefix/bin/nimbrale' ] &&
           [ -f '$prefix/lib/vst3/Nimbrale.vst3/Contents/x86_64-linux/Nimbrale.so' ] &&
           [ -f '$prefix/share/man/man1/nimbrale-render.1.gz' ]"
check "lv2ls finds the LV2 through LV2_PATH" bash -c "LV2_PATH='$prefix/lib/lv2' lv2ls | grep -qxF '$uri'"
check "the LV2 host test finds the plug-in through LV2_PATH" env NIMBRALE_TEST_LV2_PATH="$prefix/lib/lv2" "$lv2_tests"
check "JUCE's VST3 host loads the tarball's VST3" \
  env NIMBRALE_TEST_VST3_BUNDLE="$prefix/lib/vst3/Nimbrale.vst3" "$host_tests" \
  --gtest_filter='Formats/Hosted.DawSeesTheIdentityParametersAndLayouts/VST3'
exit $failed
