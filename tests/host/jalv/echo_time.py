# Prints the time in milliseconds from the first sound in a WAV file to the first echo of it: the
# first later sample (from 20 ms on) that reaches half of the loudest later one, taken at its peak
# within the next millisecond. The first echo, not the loudest: a chorus after the delay can make
# its own copy of an echo, a few milliseconds later, louder than the echo itself.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from hostfiles import read_wav  # noqa: E402

sr, ch, frames = read_wav(sys.argv[1])
mono = [max(abs(x) for x in frame) for frame in frames]
first = next(k for k, v in enumerate(mono) if v > 0.05)
start = first + int(0.02 * sr)
rest = mono[start:]
onset = next(k for k, v in enumerate(rest) if v >= 0.5 * max(rest))
window = rest[onset:onset + int(0.001 * sr)]
at = start + onset + window.index(max(window))
print("%.1f" % ((at - first) * 1000.0 / sr))
