# Prints the time in milliseconds from the first sound in a WAV file to its loudest later peak
# (the first echo of a click).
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
rest = mono[first + int(0.02 * sr):]
peak = max(rest); at = rest.index(peak) + first + int(0.02 * sr)
print("%.1f" % ((at - first) * 1000.0 / sr))
