#!/usr/bin/env bash
# The Windows module exports the three VST3 entry points and nothing else, and imports only DLLs
# that every Windows installation has (the C and C++ runtimes are linked in).
#   module_links.sh MODULE.vst3
set -euo pipefail
module="$1"
objdump=x86_64-w64-mingw32-objdump
headers="$($objdump -p "$module")"

exports="$(awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^[ \t]*\[/ {print $NF; next} t {t=0}' <<<"$headers" | sort | tr '\n' ' ')"
expected="ExitDll GetPluginFactory InitDll "
status=0
if [ "$exports" != "$expected" ]; then
  echo "FAIL: exports are '$exports', expected '$expected'"
  status=1
fi

# The system's own DLLs (lower case); anything else would have to travel with the module.
system="advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll
oleaut32.dll opengl32.dll shell32.dll shlwapi.dll user32.dll uuid.dll version.dll winmm.dll wininet.dll
ws2_32.dll dwmapi.dll d2d1.dll dwrite.dll dxgi.dll d3d11.dll rpcrt4.dll setupapi.dll crypt32.dll
iphlpapi.dll usp10.dll uxtheme.dll winspool.drv shcore.dll wsock32.dll"
imports="$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)"
for dll in $imports; do
  if ! grep -qw -- "$dll" <<<"$system"; then
    echo "FAIL: imports $dll, which is not part of Windows"
    status=1
  fi
done
echo "exports: $exports"
echo "imports:" $imports
exit $status
