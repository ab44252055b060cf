#!/usr/bin/env bash
# The Windows libraries (expat parses untrusted states in the plug-in) are rebuilt when Debian's
# archive has another version of their source than the one they were built from, and kept when it
# has the same: scripts/windows-libraries --plan on a prefix of this test's own.
#   libraries_follow_debian.sh SCRIPT
set -euo pipefail
script="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$prefix/lib" "$prefix/versions"
touch "$prefix/lib/libexpat.a" "$prefix/lib/libpng16.a" "$prefix/lib/libjpeg.a"

plan() { "$script" --plan "$prefix"; }
first="$(plan)"
echo "$first"
[ "$(echo "$first" | wc -l)" = 3 ] || fail "expected three libraries"
echo "$first" | grep -qv ' build$' && fail "libraries without a recorded version are kept"
# Built from the archive's versions: kept.
echo "$first" | while read -r name version _; do echo "$version" >"$prefix/versions/$name"; done
plan | grep -qv ' keep$' && fail "libraries built from the archive's versions are rebuilt: $(plan)"
# expat built from an older version: expat alone is rebuilt.
echo "2.2.0-1" >"$prefix/versions/expat"
[ "$(plan | awk '$3 == "build" {print $1}')" = expat ] || fail "a stale expat is kept: $(plan)"
echo "kept where the versions agree, rebuilt where the archive moved on"
