# Sourced by the Windows tests that run in a Wine prefix of their own, made on first use and
# removed at exit with its Wine server: sets root (the project), work (a scratch folder), server
# and run (cmake/wine-run in that prefix).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
export NIMBRALE_WINEPREFIX="$work/prefix" WINEPREFIX="$work/prefix"
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap '"$server" -k 2>/dev/null || true; rm -rf "$work"' EXIT
run() { "$root/cmake/wine-run" "$@"; }
