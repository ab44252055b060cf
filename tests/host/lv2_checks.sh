#!/usr/bin/env bash
# lv2info must list the bundle under its URI and name; lv2_validate may report only the known
# complaints about JUCE's generated files (listed beside this script), so a new one stands out.
set -euo pipefail
bundle_dir="$1"; uri="$2"; known="$3"

info=$(LV2_PATH="$bundle_dir/.." lv2info "$uri")
grep -q "Name: *Nimbrale" <<<"$info" || { echo "lv2info does not list Nimbrale:"; echo "$info"; exit 1; }
grep -q "Author: *Quillmoth" <<<"$info" || { echo "lv2info lists no author Quillmoth"; exit 1; }

report=$(lv2_validate "$bundle_dir"/*.ttl 2>&1 || true)
# One line per complaint: the message and the triple, blank-node names dropped.
found=$(awk '/^error:/ {if (entry) print entry; entry=$0; n=0; next}
             entry && n < 3 && NF {gsub(/^ +/, ""); if ($0 !~ /^b[0-9]+$/) entry = entry " | " $0; n++}
             END {if (entry) print entry}' <<<"$report" | sort -u)
new=$(comm -23 <(echo "$found") <(sort -u "$known"))
if [ -n "$new" ]; then
  echo "lv2_validate reports new complaints:"; echo "$new"; exit 1
fi
echo "lv2_validate: $(echo "$found" | grep -c . ) known complaints, nothing new"
