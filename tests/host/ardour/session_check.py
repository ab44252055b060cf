#!/usr/bin/env python3
"""Checks one format's Ardour session run (ardour_sessions.sh): the parameters the host listed
after insertion, after setting and after reopening, and the exported audio against
nimbrale-render on the same input and settings."""
import argparse
import array
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from hostfiles import lv2_parameters, write_float_wav  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument('--format', required=True)
ap.add_argument('--ttl', required=True)
ap.add_argument('--create', required=True)
ap.add_argument('--reopen', required=True)
ap.add_argument('--set', required=True)
ap.add_argument('--wet', required=True)
ap.add_argument('--dry', required=True)
ap.add_argument('--render', required=True)
ap.add_argument('render_args', nargs='*')
args = ap.parse_args()

failures = []


def check(ok, what):
    print(('ok      ' if ok else 'FAILED  ') + args.format + ': ' + what)
    if not ok:
        failures.append(what)


def close(a, b, tolerance=1e-6):
    return abs(a - b) <= tolerance * max(1.0, abs(a), abs(b))


# The plug-in's own description of its parameters, in order: id, label, default, minimum, maximum.
ttl = open(args.ttl).read()
params = lv2_parameters(ttl)
check(len(params) == 24, '%d parameters described in the Turtle' % len(params))


def listing(path, tag):
    rows = []
    for line in open(path, errors='replace'):
        parts = line.rstrip('\n').split('\t')
        if len(parts) == 5 and parts[0] == tag:
            rows.append((parts[1], float(parts[2]), float(parts[3]), float(parts[4])))
    return rows


def own(rows):
    """The rows of Nimbrale's 24 parameters, in the host's order, keyed by parameter id."""
    if args.format == 'VST3':
        by_label = {label: pid for pid, label, *_ in params}
        picked = [(by_label[name], value, lo, hi) for name, value, lo, hi in rows if name in by_label]
        return picked[:24]  # the host's own bypass switch follows, under the same label
    return [(name.rsplit(':', 1)[-1], value, lo, hi) for name, value, lo, hi in rows if name.startswith('property-')]


wanted = {k: float(v) for k, v in (item.split('=') for item in args.set.split())}
inserted, after_set = own(listing(args.create, 'inserted')), own(listing(args.create, 'set'))
reopened = own(listing(args.reopen, 'reopened'))
ids = [p[0] for p in params]

check([r[0] for r in inserted] == ids, 'the host lists the 24 parameters in order after insertion')
check([r[0] for r in reopened] == ids, 'the plug-in and its 24 parameters are back after reopening')
if args.format == 'VST3':
    # VST3: values are normalised; the host reads them from the plug-in.
    defaults = {pid: (d - lo) / (hi - lo) for pid, _, d, lo, hi in params}
    wrong = [r[0] for r in inserted if not close(r[1], defaults[r[0]])]
    check(not wrong, 'after insertion the host shows every default value' + (' (not: %s)' % wrong if wrong else ''))
    wrong = [r[0] for r in after_set if r[0] in wanted and not close(r[1], wanted[r[0]])]
    check(not wrong and all(k in ids for k in wanted), 'the host shows the values it set')
    moved = [a[0] for a, b in zip(after_set, reopened) if not close(a[1], b[1])]
    check(not moved and len(reopened) == 24,
          'after reopening every value is as it was saved' + (' (moved: %s)' % moved if moved else ''))
else:
    # LV2: the parameters are patch properties; the host takes their ranges from the Turtle.
    ranges = {pid: (lo, hi) for pid, _, _, lo, hi in params}
    wrong = [r[0] for r in inserted if not (close(r[2], ranges[r[0]][0]) and close(r[3], ranges[r[0]][1]))]
    check(not wrong, 'the host shows every range from the Turtle' + (' (not: %s)' % wrong if wrong else ''))
    wrong = [r[0] for r in after_set if r[0] in wanted and not close(r[1], wanted[r[0]])]
    check(not wrong and all(k in ids for k in wanted), 'the host shows the values it set')
    # Ardour 7.3 keeps a property's value only while the value it set itself lives: it neither
    # reads the values the plug-in reports nor saves its own. The audio below shows the restore.


def load(path):
    raw = subprocess.run(['sox', '-V1', path, '-t', 'f32', '-'], capture_output=True, check=True).stdout
    samples = array.array('f')
    samples.frombytes(raw)
    return samples


def save(path, samples, rate=48000):
    write_float_wav(path, samples, channels=2, rate=rate)


wet, dry = load(args.wet), load(args.dry)
check(len(wet) == len(dry) and len(wet) > 2 * 48000, 'the two exports have the same length (%d frames)' % (len(wet) // 2))
tmp = tempfile.mkdtemp()


def render(lead, frames):
    """Renders `lead` frames of silence and then the dry export's first `frames` frames; returns the
    output after the lead."""
    src, out = os.path.join(tmp, 'in.wav'), os.path.join(tmp, 'out.wav')
    save(src, array.array('f', bytes(8 * lead)) + dry[:2 * frames])
    subprocess.run([args.render, src, out, '--tail', '0'] + args.render_args, check=True, capture_output=True)
    return load(out)[2 * lead:]


def max_difference(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


# The host ran the plug-in before the export began, so its modulation oscillator is not at its
# start; the renderer starts it at phase 0. Line the two up: find the number of frames of silence
# (a whole number of the host's 256-frame cycles) that the renderer must run first.
probe = min(len(dry) // 2, 36000)
best = min((max_difference(render(lead, probe), wet[:2 * probe]), lead) for lead in range(0, 200001, 256))
print('        %s: the export lines up with the renderer after %d frames of silence' % (args.format, best[1]))
whole = max_difference(render(best[1], len(dry) // 2), wet)
check(whole <= 1e-6, 'the export equals nimbrale-render on the same input and settings (largest difference %.3g)' % whole)
sys.exit(1 if failures else 0)
