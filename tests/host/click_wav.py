# Writes a stereo float WAV of two seconds of silence with a click (0.9) at 0.1 s, 48 kHz: what the
# JACK tests play into a host or the Standalone. Usage: click_wav.py OUT.wav
import struct
import sys

sr = 48000
frames = [struct.pack('<ff', 0.9, 0.9) if i == sr // 10 else b'\0' * 8 for i in range(2 * sr)]
data = b''.join(frames)
fmt = struct.pack('<HHIIHHH', 3, 2, sr, sr * 8, 8, 32, 0)
chunks = b'WAVE' + b'fmt ' + struct.pack('<I', 18) + fmt + b'data' + struct.pack('<I', len(data)) + data
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(chunks)) + chunks)
