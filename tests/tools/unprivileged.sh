#!/usr/bin/env bash
# Runs the tools' hostile cases again as an unprivileged user, the way most people run the tools:
# no write access to /dev or to other users' files. CI and our machines run as root, where such
# faults cannot show. Usage: unprivileged.sh CASES_SCRIPT BIN_DIR
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the plain run of the cases was already unprivileged"
  exit 77
fi
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$(cd "$2" && pwd)

# The build folder may sit where the user cannot reach it (under /root): a readable copy.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/bin"
cp "$bin/nimbrale-render" "$bin/nimbrale-demo-clip" "$bin/nimbrale-images" "$stage/bin/"
cp "$script" "$stage/cases.sh"
chmod -R a+rX "$stage"

user=nobody
group=$(id -gn "$user")
echo "running the cases as $user:$group"
cd /
setpriv --reuid="$user" --regid="$group" --clear-groups --reset-env \
  bash -c 'echo "uid $(id -u), HOME $HOME"; exec bash "$0" "$1"' "$stage/cases.sh" "$stage/bin"
