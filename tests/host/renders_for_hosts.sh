#!/usr/bin/env bash
# Writes the hosts' reference: a second of noise and tone (in.wav, 32-bit float) and the offline
# renderer's output of it for each routing (out1.wav .. out8.wav), at blocks of 512 with half a
# second of tail. The host tests play the same input through the built plug-in and compare.
#   renders_for_hosts.sh RENDERER DIR
set -euo pipefail
render="$1" dir="$2"
mkdir -p "$dir"
python3 - "$dir/in.wav" <<'PY'
import math, random, struct, sys
rate, frames = 48000, 48000
rng = random.Random(42)
samples = []
for i in range(frames):
    tone = 0.4 * math.sin(i * 0.031) * (1.0 if i % 9600 < 2400 else 0.1)
    samples += [tone + rng.uniform(-0.3, 0.3), -0.5 * tone + rng.uniform(-0.3, 0.3)]
data = struct.pack("<%df" % len(samples), *samples)
fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
    f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
PY
for routing in 1 2 3 4 5 6 7 8; do
  "$render" "$dir/in.wav" "$dir/out$routing.wav" --set "routing=$routing" --tail 0.5 --block-size 512 >/dev/null
done
