#!/usr/bin/env bash
# The Windows libraries (expat parses untrusted states in the plug-in) are rebuilt when Debian's
# archive has another version of their source than the one they were built from, and kept when it
# has the same: scripts/windows-libraries --plan on a prefix of this test's own. The versions it
# follows are the newest in the release and its security suite (at least what the system's own
# package lists know of the libraries' Linux builds), and the libraries this build links were built
# from them.
#   libraries_follow_debian.sh SCRIPT [BUILT_PREFIX]
set -euo pipefail
script="$1"
built="${2:-}"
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

# No older than the security suite: the system's lists name the binary packages built from each
# source, with the security suite's updates among them.
binary_of() { case "$1" in expat) echo libexpat1 ;; libpng1.6) echo libpng16-16 ;; libjpeg-turbo) echo libjpeg62-turbo ;; esac; }
echo "$first" | while read -r name version _; do
  for known in $(apt-cache madison "$(binary_of "$name")" 2>/dev/null | awk -F'|' '{gsub(/ /, "", $2); print $2}'); do
    dpkg --compare-versions "$version" ge "$known" ||
      fail "$name: the plan follows $version, but the archive has $known"
  done
done
echo "the versions followed are the newest of the release and its security suite"

# What this build links was built from those versions.
if [ -n "$built" ]; then
  stale="$("$script" --plan "$built" | awk '$3 == "build"')"
  [ -z "$stale" ] || fail "built from older sources than the archive has: $stale"
  echo "the libraries in $built are built from the newest sources"
fi
