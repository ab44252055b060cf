#!/usr/bin/env bash
# What the open editor costs in a Windows host's window under Wine: the Windows VST3 in the tests'
# minimal host (nimbrale-editor-window), on a Windows desktop at 96 and at 192 dots per inch (as
# Windows' display settings set 100 % and 200 %, in a Wine prefix of the script's own), on a
# virtual display, its audio processed in real time, silent or loud. The host process's CPU time
# over SECONDS (and, apart, the Wine server's, which carries each window message), the paints
# a second, the median of RUNS, each module's runs interleaved; and, for comparison, the same host
# with its window empty (the editor closed). Prints a table; with two modules,
# both side by side.
#   bench/editor/wine-window.sh [--seconds S] [--runs N] [--host EXE] MODULE.vst3 [MODULE2.vst3]
# MODULE is the module file itself (Nimbrale.vst3/Contents/x86_64-win/Nimbrale.vst3); EXE is by
# default build-windows/bin/nimbrale-editor-window.exe.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds=20 runs=3 host="$root/build-windows/bin/nimbrale-editor-window.exe"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--seconds S] [--runs N] [--host EXE] MODULE.vst3 [MODULE2.vst3]" >&2; exit 2; }
[ -f "$host" ] || { echo "$0: no $host (cmake --build --preset windows)" >&2; exit 2; }
modules=()
for m in "$@"; do modules+=("$(cd "$(dirname "$m")" && pwd)/$(basename "$m")"); done
. "$root/scripts/lib/virtual-display.sh"
. "$here/measure.sh"

work=$(mktemp -d)
export NIMBRALE_WINEPREFIX="$work/prefix" WINEPREFIX="$work/prefix"
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
virtual_display_pid=
cleanup() {
  "$server" -k 2> /dev/null || true
  [ -n "$virtual_display_pid" ] && kill "$virtual_display_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
start_virtual_display 2560x1600

# The Wine server of this prefix: the one whose working folder is the prefix's server folder,
# named after the prefix's device and inode.
server_pid() {
  local folder pid
  folder=$(printf 'server-%x-%x' "$((0x$(stat -c %D "$WINEPREFIX")))" "$(stat -c %i "$WINEPREFIX")")
  for pid in $(pgrep -x 'wineserver(64)?'); do
    case "$(readlink "/proc/$pid/cwd" 2> /dev/null)" in */"$folder") echo "$pid"; return ;; esac
  done
}
# One measurement: prints "HOST-CPU SERVER-CPU PAINTS VIEW".
measure() { # module dpi|closed level
  local dpi=$2 closed=
  [ "$2" = closed ] && dpi=96 closed=closed
  "$root/cmake/wine-run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f > /dev/null 2>&1
  "$server" -w
  "$server" -p # one server throughout, reading the new scale
  local pid before after line
  for _ in $(seq 100); do pid=$(server_pid) && [ -n "$pid" ] && break; sleep 0.05; done
  before=$(cpu_of "$pid")
  line=$("$root/cmake/wine-run" "$host" "$1" "$seconds" "$3" $closed 2> "$work/host.log" | tr -d '\r')
  after=$(cpu_of "$pid")
  "$server" -k
  "$server" -w
  # The server worked through the host's 3 s of warming up and its SECONDS; counted over both.
  echo "$line" | awk -v a="$before" -v b="$after" -v s="$((seconds + 3))" \
    '{ printf "%s %.1f %s %s\n", $2, 100 * (b - a) / s, $8, $10 }'
}

declare -A cpu wine paints view
for run in $(seq "$runs"); do
  for level in silent loud; do
    for dpi in closed 96 192; do
      for i in "${!modules[@]}"; do
        read -r c s p v <<< "$(measure "${modules[$i]}" "$dpi" "$level")"
        cpu[$i,$dpi,$level]+="$c " wine[$i,$dpi,$level]+="$s " paints[$i,$dpi,$level]+="$p "
        view[$dpi]=$v
      done
    done
  done
done
echo "| module | level | editor closed | 1x (96 dpi) | 2x (192 dpi) | 2x / 1x | Wine server closed / 1x / 2x | paints a second 1x / 2x |"
echo "|---|---|---|---|---|---|---|---|"
for i in "${!modules[@]}"; do
  for level in silent loud; do
    none=$(echo "${cpu[$i,closed,$level]}" | median) s0=$(echo "${wine[$i,closed,$level]}" | median)
    one=$(echo "${cpu[$i,96,$level]}" | median) two=$(echo "${cpu[$i,192,$level]}" | median)
    s1=$(echo "${wine[$i,96,$level]}" | median) s2=$(echo "${wine[$i,192,$level]}" | median)
    p1=$(echo "${paints[$i,96,$level]}" | median) p2=$(echo "${paints[$i,192,$level]}" | median)
    awk -v m="$((i + 1))" -v l="$level" -v z="$none" -v a="$one" -v b="$two" -v s0="$s0" -v s1="$s1" -v s2="$s2" \
      -v p1="$p1" -v p2="$p2" 'BEGIN { printf "| %s | %s | %.1f %% | %.1f %% | %.1f %% | %.2f | %.1f / %.1f / %.1f %% | %s / %s |\n",
        m, l, z, a, b, (a > 0 ? b / a : 0), s0, s1, s2, p1, p2 }'
  done
done
echo "The editor's size: ${view[96]} at 96 dpi, ${view[192]} at 192 dpi."
