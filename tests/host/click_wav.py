# Writes a stereo float WAV of two seconds of silence with a click (0.9) at 0.1 s, 48 kHz: what the
# JACK tests play into a host or the Standalone. Usage: click_wav.py OUT.wav
import array
import sys

from hostfiles import write_float_wav

sr = 48000
samples = array.array('f', bytes(8 * 2 * sr))
samples[2 * (sr // 10)] = samples[2 * (sr // 10) + 1] = 0.9
write_float_wav(sys.argv[1], samples, channels=2, rate=sr)
