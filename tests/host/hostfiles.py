# What the host scripts share: the plug-in's Turtle description of its parameters, and WAV files
# (float ones written, any common one read).
import re
import struct


def lv2_parameters(ttl_text):
    """The parameters the Turtle describes, in order: (id, label, default, minimum, maximum)."""
    params = []
    for m in re.finditer(r'^plug:(\w+)\n\ta lv2:Parameter ;(.*?)\.\n', ttl_text, re.S | re.M):
        body = m.group(2) + '\n'

        def field(key):
            return re.search(key + r' ([^;\n]+?) ?[;.]?\n', body).group(1)

        params.append((m.group(1), field('rdfs:label').strip('"'), float(field('lv2:default')),
                       float(field('lv2:minimum')), float(field('lv2:maximum'))))
    return params


def write_float_wav(path, interleaved, channels=2, rate=48000):
    """Writes 32-bit float samples (bytes, or anything with tobytes()) as a WAV file."""
    data = interleaved if isinstance(interleaved, bytes) else interleaved.tobytes()
    fmt = struct.pack('<HHIIHHH', 3, channels, rate, rate * 4 * channels, 4 * channels, 32, 0)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', 18) + fmt + b'data' + struct.pack('<I', len(data)) + data
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def read_wav(path):
    """(rate, channels, frames): each frame a list of samples from -1 to 1 (float, 16 or 32 bit)."""
    d = open(path, 'rb').read()
    i, fmt, data = 12, None, None
    while i < len(d) - 8:
        cid = d[i:i + 4]
        size = struct.unpack('<I', d[i + 4:i + 8])[0]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', d[i + 8:i + 24])
        if cid == b'data':
            data = d[i + 8:i + 8 + size]
            break
        i += 8 + size + (size & 1)
    tag, channels, rate, _, align, bits = fmt

    def sample(o):
        if bits == 32 and tag == 3:
            return struct.unpack('<f', data[o:o + 4])[0]
        if bits == 16:
            return struct.unpack('<h', data[o:o + 2])[0] / 32768.0
        return struct.unpack('<i', data[o:o + 4])[0] / 2147483648.0

    frames = [[sample(k * align + c * (bits // 8)) for c in range(channels)] for k in range(len(data) // align)]
    return rate, channels, frames
