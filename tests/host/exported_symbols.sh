#!/usr/bin/env bash
# The plug-in binaries export their entry points and nothing else: any other exported symbol
# could bind to another loaded copy's code (a system copy beside one in ~/.vst3, or RTLD_GLOBAL).
# Usage: exported_symbols.sh VST3_SO LV2_SO
set -euo pipefail
check() {
  local binary=$1; shift
  local allowed=" $* "
  local extra=()
  while read -r symbol; do
    [[ $allowed == *" $symbol "* ]] || extra+=("$symbol")
  done < <(nm -D --defined-only "$binary" | awk '{print $3}')
  if [ ${#extra[@]} -gt 0 ]; then
    echo "FAILED  $(basename "$binary") exports ${#extra[@]} symbols besides its entry points, e.g.:"
    printf '  %s\n' "${extra[@]:0:10}" | c++filt
    return 1
  fi
  echo "ok      $(basename "$binary"): $(nm -D --defined-only "$binary" | awk '{print $3}' | xargs)"
}
status=0
check "$1" GetPluginFactory ModuleEntry ModuleExit || status=1
check "$2" lv2_descriptor lv2ui_descriptor || status=1
exit $status
