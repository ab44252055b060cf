import os
import struct
import sys

# Writes an LV2 state folder (manifest.ttl, state.ttl) that jalv -l loads: the plug-in's saved
# state with the given parameters, in the format the LV2 build stores it.
# Usage: make_state.py DIR URI ID=VALUE...
out = sys.argv[1]
uri = sys.argv[2]
params = dict(a.split('=', 1) for a in sys.argv[3:])
xml = '<?xml version="1.0" encoding="UTF-8"?> <Nimbrale>' + ''.join(
    '<PARAM id="%s" value="%s"/>' % kv for kv in params.items()) + '</Nimbrale>'
text = xml.encode()
block = struct.pack('<II', 0x21324356, len(text)) + text + b'\0'
# The framework's own base64: "<size>." then 6-bit groups, least significant bits first.
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
n = int.from_bytes(block, 'little')
chars = ''.join(table[(n >> (6 * i)) & 63] for i in range(((len(block) << 3) + 5) // 6))
encoded = "%d.%s" % (len(block), chars)
os.makedirs(out, exist_ok=True)
open(os.path.join(out, 'manifest.ttl'), 'w').write(
    '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
    '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n'
    '<state.ttl> a pset:Preset ; lv2:appliesTo <%s> ; rdfs:seeAlso <state.ttl> .\n' % uri)
open(os.path.join(out, 'state.ttl'), 'w').write(
    '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
    '@prefix state: <http://lv2plug.in/ns/ext/state#> .\n'
    '<> a pset:Preset ; lv2:appliesTo <%s> ;\n  state:state [ <%s:StateString> "%s" ] .\n' % (uri, uri, encoded))
