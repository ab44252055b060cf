# Prints the time in milliseconds from the first sound in a WAV file to the first echo of it: the
# first later sample (from 20 ms on) that reaches half of the loudest later one, taken at its peak
# within the next millisecond. The first echo, not the loudest: a chorus after the delay can make
# its own copy of an echo, a few milliseconds later, louder than the echo itself.
import struct
import sys
d = open(sys.argv[1], 'rb').read()
# find fmt and data chunks
i = 12; fmt = None; data = None
while i < len(d) - 8:
    cid = d[i:i+4]; size = struct.unpack('<I', d[i+4:i+8])[0]
    if cid == b'fmt ': fmt = struct.unpack('<HHIIHH', d[i+8:i+24])
    if cid == b'data': data = d[i+8:i+8+size]; break
    i += 8 + size + (size & 1)
tag, ch, sr, _, align, bits = fmt
n = len(data) // align
def sample(k, c):
    o = k * align + c * (bits // 8)
    if bits == 32 and tag == 3: return struct.unpack('<f', data[o:o+4])[0]
    if bits == 16: return struct.unpack('<h', data[o:o+2])[0] / 32768.0
    if bits == 32: return struct.unpack('<i', data[o:o+4])[0] / 2147483648.0
mono = [max(abs(sample(k, c)) for c in range(ch)) for k in range(n)]
first = next(k for k, v in enumerate(mono) if v > 0.05)
start = first + int(0.02 * sr)
rest = mono[start:]
onset = next(k for k, v in enumerate(rest) if v >= 0.5 * max(rest))
window = rest[onset:onset + int(0.001 * sr)]
at = start + onset + window.index(max(window))
print("%.1f" % ((at - first) * 1000.0 / sr))
