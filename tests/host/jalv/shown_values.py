# Checks the values that the plug-in sent to jalv's window (jalv -d dump): the last value of
# each of its parameters must be the given one, or else its default from the bundle's Turtle.
# Usage: shown_values.py DUMP LV2_PATH_DIR [ID=VALUE...]
import glob
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from hostfiles import lv2_parameters  # noqa: E402

dump = open(sys.argv[1], errors='replace').read()
ttl = open(glob.glob(sys.argv[2] + '/*.lv2/dsp.ttl')[0]).read()
expected = {p[0]: p[2] for p in lv2_parameters(ttl)}
expected.update((k, float(v)) for k, v in (a.split('=', 1) for a in sys.argv[3:]))

shown = {}
for block in dump.split('## Plugin => UI')[1:]:
    m = re.search(r'patch:property <[^>]*:(\w+)> ;\s*patch:value "([^"]+)"', block)
    if m:
        shown[m.group(1)] = float(m.group(2))

wrong = ['%s: shown %s, expected %g' % (k, shown.get(k, 'nothing'), v) for k, v in sorted(expected.items())
         if k not in shown or abs(shown[k] - v) > 1e-6 * max(1.0, abs(v))]
for line in wrong:
    print('        ' + line)
if len(expected) != 24:
    print('        %d parameters found in the Turtle, not 24' % len(expected))
sys.exit(1 if wrong or len(expected) != 24 else 0)
