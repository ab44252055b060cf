#!/usr/bin/env bash
# Hostile and careless uses of the offline renderer and the other tools, run against the built
# programs: one table, one runner. Usage: render_cases.sh BIN_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
render="$bin/nimbrale-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Inputs: 1 s of stereo float noise, a mono one, a WAV whose data chunk claims 4 GB, a header only.
sox -n -r 48000 -c 2 -e floating-point -b 32 in.wav synth 1 whitenoise vol 0.3
sox -n -r 48000 -c 1 -e floating-point -b 32 mono.wav synth 1 sine 440 vol 0.5
sox -n -r 48000 -c 3 -e floating-point -b 32 three.wav synth 0.2 sine 440
python3 - <<'PY'
import struct
sr = 48000
data = b''.join(struct.pack('<ff', 0.1, -0.1) for _ in range(1000))
def wav(claim, body):
    fmt = struct.pack('<HHIIHHH', 3, 2, sr, sr * 8, 8, 32, 0)
    chunks = b'WAVE' + b'fmt ' + struct.pack('<I', 18) + fmt + b'data' + struct.pack('<I', claim) + body
    return b'RIFF' + struct.pack('<I', len(chunks)) + chunks
open('lie.wav', 'wb').write(wav(0xFFFFFFFF, data))
open('header-only.wav', 'wb').write(wav(len(data), b''))
PY
# Every format a user may bring, written by libsndfile's own converter.
for f in "f64.wav -float64" "w.w64 -float32" "r.rf64 -float32" "a.aiff -pcm24" "c.caf -pcm16" "f.flac -pcm16" \
         "v.ogg -vorbis" "o.opus -opus"; do
  set -- $f
  sndfile-convert $2 in.wav "fmt-$1" > /dev/null
done
sox in.wav -C 192 fmt-m.mp3 2> /dev/null || sndfile-convert in.wav fmt-m.mp3 > /dev/null 2>&1 || true

# Both ends of every parameter's range, as the renderer lists them.
mins=() maxs=()
while read -r id min max _; do
  mins+=(--set "$id=$min"); maxs+=(--set "$id=$max")
done < <("$render" --list-parameters)
[ ${#mins[@]} -eq 48 ] || { echo "expected 24 parameters from --list-parameters, found $(( ${#mins[@]} / 2 ))"; exit 1; }

frames() { soxi -s "$1" 2>/dev/null; }
channels() { soxi -c "$1" 2>/dev/null; }
no_partial() { ! ls -a | grep -q '\.partial-'; }
no_temp() { [ -z "$(ls -A "$TMPDIR")" ]; } # nothing left in the temporary folder
soxi_clean() { [ -z "$(soxi "$1" 2>&1 >/dev/null)" ] && [ "$(sox "$1" -n stat 2>&1 | grep -ci warn)" = 0 ]; }
# A 1 MiB filesystem in ./full (root only: the row is skipped otherwise); unmounted after the case.
full_disk() { [ "$(id -u)" = 0 ] || exit 77; mkdir full && mount -t tmpfs -o size=1m tmpfs full || exit 77; }
# A 2 MiB ext2 filesystem in ./full, which has no fallocate (root only, with a loop device).
full_ext2() {
  [ "$(id -u)" = 0 ] || exit 77
  mkdir full && dd if=/dev/zero of=ext2.img bs=1M count=2 status=none && mkfs.ext2 -q -F ext2.img &&
    mount -o loop ext2.img full || exit 77
}
# Whether the renderer can run at all without /proc here (root only, and not a sanitizer's build,
# whose runtime reads /proc); skips the row otherwise.
no_proc_possible() {
  [ "$(id -u)" = 0 ] || exit 77
  unshare --mount sh -c "mount -t tmpfs none /proc && exec $render --help" > /dev/null 2>&1 || exit 77
}
# Runs a command with a socket as its standard output and saves what arrives in got.wav.
socket_reader='
import socket, subprocess, sys
a, b = socket.socketpair()
p = subprocess.Popen(sys.argv[1:], stdout=a)
a.close()
with open("got.wav", "wb") as f:
    while True:
        chunk = b.recv(65536)
        if not chunk:
            break
        f.write(chunk)
sys.exit(p.wait())'
silent_diff() { [ "$(sox -m -v 1 "$1" -v -1 "$2" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')" = "0.000000" ]; }

# Another user's folder with a file of root's beside it (root only): sec/ belongs to nobody, who
# may replace anything in it; victim.conf is root's, mode 600. The case folder is opened to
# nobody's search so that it can reach sec/.
attacked_folder() {
  [ "$(id -u)" = 0 ] || exit 77
  chmod a+x .. . && mkdir sec && chown nobody sec && printf 'root secret\n' > victim.conf && chmod 600 victim.conf
}
victim_intact() { [ "$(stat -c %U:%G:%a victim.conf)" = root:root:600 ] && [ "$(cat victim.conf)" = "root secret" ]; }
# swap STEP COMMAND...: runs COMMAND while nobody, the folder's owner, swaps the work file in sec/
# for a link to victim.conf, at the step the program stops itself at (NIMBRALE_TEST_STOP_AT: the
# work file just created, written, or about to be linked; a swap timed by the clock instead would
# race a fast render). Exits as COMMAND.
swap() {
  local step=$1; shift
  NIMBRALE_TEST_STOP_AT=$step "$@" &
  local pid=$! work="" i
  for i in $(seq 400); do
    work=$(ls -A sec | grep '\.partial-' | head -n 1)
    [ -n "$work" ] && [ "$(ps -o stat= -p $pid | cut -c1)" = T ] && break
    work=""
    sleep 0.025
  done
  if [ -n "$work" ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c 'mv "sec/$1" "sec/$1.moved" && ln -s "$2" "sec/$1"' \
      _ "$work" "$PWD/victim.conf"
  else
    echo "no work file seen at step $step" >&2
    kill -9 $pid 2> /dev/null; wait $pid; return 98
  fi
  kill -CONT $pid 2> /dev/null
  ( sleep 30; kill -9 $pid 2> /dev/null ) & local watchdog=$!
  wait $pid; local rc=$?
  kill $watchdog 2> /dev/null
  return $rc
}
# swap_input STEP COMMAND...: as swap, but what nobody swaps at that step is the input sec/in.wav,
# for a link to root's own private.wav (mode 600). Exits as COMMAND.
swap_input() {
  local step=$1; shift
  NIMBRALE_TEST_STOP_AT=$step "$@" &
  local pid=$! i stopped=""
  for i in $(seq 400); do
    [ "$(ps -o stat= -p $pid | cut -c1)" = T ] && { stopped=1; break; }
    sleep 0.025
  done
  if [ -z "$stopped" ]; then
    echo "the program did not stop at step $step" >&2
    kill -9 $pid 2> /dev/null; wait $pid; return 98
  fi
  setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c 'mv sec/in.wav sec/in.moved && ln -s "$1" sec/in.wav' \
    _ "$PWD/private.wav"
  kill -CONT $pid 2> /dev/null
  ( sleep 30; kill -9 $pid 2> /dev/null ) & local watchdog=$!
  wait $pid; local rc=$?
  kill $watchdog 2> /dev/null
  return $rc
}
# The input in another user's folder, and a recording of root's beside it that only root may read.
attacked_input() {
  attacked_folder && cp in.wav sec/in.wav && chown nobody sec/in.wav &&
    sox -n -r 48000 -c 2 -e floating-point -b 32 private.wav synth 1 sine 1000 vol 0.5 && chmod 600 private.wav
}
# A library that makes renameat2 answer EINVAL and hard links EPERM, as some FUSE filesystems do;
# loaded after a sanitizer's runtime where the tools were built with one.
no_rename2() {
  cc -shared -fPIC -o "$TMPDIR/../no-rename2.so" -x c - <<'C' || exit 99
#define _GNU_SOURCE
#include <errno.h>
int renameat2(int a, const char* b, int c, const char* d, unsigned e) { (void)a; (void)b; (void)c; (void)d; (void)e; errno = EINVAL; return -1; }
int linkat(int a, const char* b, int c, const char* d, int e) { (void)a; (void)b; (void)c; (void)d; (void)e; errno = EPERM; return -1; }
int link(const char* a, const char* b) { (void)a; (void)b; errno = EPERM; return -1; }
C
  preload="$PWD/no-rename2.so"
  if ldd "$render" | grep -q libasan; then preload="$(cc -print-file-name=libasan.so) $preload"; fi
}
# A library that makes every O_TMPFILE open fail as on a filesystem without it, so that the tools
# fall back to a named work file (the one the swap cases attack); loaded after a sanitizer's runtime.
no_tmpfile() {
  cc -shared -fPIC -o "$TMPDIR/../no-tmpfile.so" -x c - <<'C' || exit 99
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>
static int opened(int dir, const char* path, int flags, va_list ap) {
  const int mode = (flags & (O_CREAT | __O_TMPFILE)) != 0 ? va_arg(ap, int) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE) { errno = EOPNOTSUPP; return -1; }
  return (int)syscall(SYS_openat, dir, path, flags, mode);
}
int openat(int d, const char* p, int f, ...) { va_list ap; va_start(ap, f); int r = opened(d, p, f, ap); va_end(ap); return r; }
int openat64(int d, const char* p, int f, ...) { va_list ap; va_start(ap, f); int r = opened(d, p, f, ap); va_end(ap); return r; }
int open(const char* p, int f, ...) { va_list ap; va_start(ap, f); int r = opened(AT_FDCWD, p, f, ap); va_end(ap); return r; }
int open64(const char* p, int f, ...) { va_list ap; va_start(ap, f); int r = opened(AT_FDCWD, p, f, ap); va_end(ap); return r; }
C
  preload="$PWD/no-tmpfile.so"
  if ldd "$render" | grep -q libasan; then preload="$(cc -print-file-name=libasan.so) $preload"; fi
}
# killed_at STEP COMMAND...: runs COMMAND until it stops itself at STEP (NIMBRALE_TEST_STOP_AT),
# then kills it with SIGKILL, which no program can answer. Exits as COMMAND (137).
killed_at() {
  local step=$1; shift
  NIMBRALE_TEST_STOP_AT=$step "$@" &
  local pid=$! i
  for i in $(seq 400); do
    [ "$(ps -o stat= -p $pid | cut -c1)" = T ] && break
    sleep 0.025
  done
  kill -9 $pid 2> /dev/null; wait $pid
}
# A folder whose default access list gives others nothing and nobody read and write, and a file
# made in it by a shell redirection, for comparison (skipped without access lists).
acl_folder() {
  mkdir acl && { setfacl -d -m u::rw,u:nobody:rw,g::r,o::- acl 2> /dev/null || exit 77; } && : > acl/ref.wav
}
same_acl() { [ "$(getfacl -cp "$1")" = "$(getfacl -cp acl/ref.wav)" ]; }
# An 80-character name of CJK letters: 244 bytes, within the 255 a name may have.
long_name=$(python3 -c "print('\u97f3' * 80 + '.wav')")
# Standard input from a non-blocking pipe, written slowly, as some launchers hand it over.
nonblocking_stdin='
import os, subprocess, sys, time
r, w = os.pipe()
os.set_blocking(r, False)
p = subprocess.Popen(sys.argv[1:], stdin=r)
os.close(r)
data = open("in.wav", "rb").read()
with os.fdopen(w, "wb") as f:
    for i in range(0, len(data), 65536):
        f.write(data[i:i + 65536]); f.flush(); time.sleep(0.01)
sys.exit(p.wait())'

# name | setup | command | exit code | stderr must match | check after
cases=$(cat <<'TABLE'
symlinked folder|mkdir real && cp in.wav real/in.wav && ln -s real link|$render real/in.wav link/in.wav|2|is the input file|cmp -s real/in.wav in.wav
symlinked file|ln -s in.wav alias.wav|$render in.wav alias.wav|2|is the input file|cmp -s alias.wav in.wav
character device|mknod dev c 1 3 2>/dev/null \|\| ln -s /dev/null dev|$render in.wav dev --tail 0|0|wrote into|[ -c dev ] && [ -c /dev/null ]
fifo|mkfifo pipe && { cat pipe > from-pipe.wav & }|$render in.wav pipe --tail 0|0|wrote into|wait; [ -p pipe ] && [ "$(head -c 4 from-pipe.wav)" = RIFF ] && no_temp
fifo whose reader stops|mkfifo pipe && { head -c 1000 pipe > /dev/null & }|$render in.wav pipe --tail 20|1|reader closed it|wait; no_temp && no_partial
standard output into a file|:|$render in.wav /dev/stdout --tail 0.5|0|wrote into /dev/stdout|cp out.txt got.wav && [ "$(frames got.wav)" = 72000 ] && no_temp
standard output into a pipe that closes|:|$render in.wav /dev/stdout --tail 20 \| head -c 1000 > /dev/null|1|reader closed it|no_temp && no_partial
null device|:|$render in.wav /dev/null --tail 0|0|wrote into /dev/null|no_temp
link to a file is written through|cp in.wav target.wav && ln -s target.wav link.wav|$render in.wav link.wav --tail 0.5|0|replaced link.wav|[ -L link.wav ] && [ "$(readlink link.wav)" = target.wav ] && [ "$(frames target.wav)" = 72000 ] && no_temp && no_partial
link to a file replaced atomically|cp in.wav target.wav && ln -s target.wav link.wav && stat -c %i target.wav > inode|$render in.wav link.wav --tail 0.5|0|replaced|[ "$(stat -c %i target.wav)" != "$(cat inode)" ] && [ -L link.wav ]
chain of links in other folders|mkdir -p a/b && cp in.wav a/b/t.wav && ln -s b/t.wav a/l1 && ln -s a/l1 l2|$render in.wav l2 --tail 0.5|0|replaced|[ -L l2 ] && [ -L a/l1 ] && [ "$(frames a/b/t.wav)" = 72000 ] && ! ls -a a/b \| grep -q partial
dangling link creates its target|ln -s x.wav d.wav|$render in.wav d.wav --tail 0.5|0|wrote d.wav|[ -L d.wav ] && [ -f x.wav ] && [ "$(frames x.wav)" = 72000 ] && no_partial
dangling link into a missing folder is refused early|ln -s nowhere/x.wav d.wav|timeout -k 5 20 $render in.wav d.wav --tail 3600|1|link to 'nowhere/x.wav', whose folder does not exist|[ -L d.wav ] && [ "$(readlink d.wav)" = nowhere/x.wav ] && [ ! -e nowhere ]
link in the middle of the path|mkdir -p a/b && ln -s a/b sl|$render in.wav sl/../out.wav --tail 0|0|wrote|[ -f a/out.wav ] && [ ! -e out.wav ]
tilde is a folder's name|mkdir '~'|$render in.wav '~/x.wav' --tail 0|0|wrote|[ -f '~/x.wav' ] && [ ! -e "$HOME/x.wav" ]
link to standard output|ln -s /dev/stdout so.wav|$render in.wav so.wav --tail 0|0|wrote into|[ -L so.wav ] && [ "$(head -c 4 out.txt)" = RIFF ] && cp out.txt got.wav && [ "$(frames got.wav)" = 48000 ]
standard output appended to|printf 'log line\n' > app.log|$render in.wav /dev/stdout --tail 0 >> app.log|0|wrote into|[ "$(head -n 1 app.log)" = "log line" ] && tail -c +10 app.log > got.wav && [ "$(frames got.wav)" = 48000 ]
standard output followed by a trailer|:|( $render in.wav /dev/stdout --tail 0; echo trailer ) > f|0|wrote into|[ "$(head -c 4 f)" = RIFF ] && [ "$(tail -c 8 f)" = trailer ] && head -c -8 f > got.wav && [ "$(frames got.wav)" = 48000 ]
dash is standard output|:|$render in.wav - --tail 0 \| cat > got.wav|0|wrote into|[ "$(frames got.wav)" = 48000 ]
descriptor by number|:|$render in.wav /dev/fd/3 --tail 0 3> got.wav|0|wrote into /dev/fd/3|[ "$(frames got.wav)" = 48000 ]
link to a descriptor that was not open|ln -s /dev/fd/3 l.wav|timeout -k 5 20 $render - l.wav --tail 0 < in.wav 3>&-|1|descriptor 3 is not open|[ -L l.wav ] && [ "$(readlink l.wav)" = /dev/fd/3 ] && no_temp
link to standard output while it is closed|ln -s /dev/stdout so.wav|timeout -k 5 20 $render in.wav so.wav --tail 0 >&-|1|standard output is closed|[ -L so.wav ] && no_temp
standard output by a dotted name while it is closed|:|timeout -k 5 20 $render in.wav /dev/./stdout --tail 0 >&-|1|standard output is closed|no_temp
descriptor that is not open|:|timeout -k 5 20 $render in.wav /dev/fd/7 --tail 3600|1|descriptor 7 is not open|no_temp
socket as standard output|:|python3 -c "$socket_reader" $render in.wav /dev/stdout --tail 0|0|wrote into|[ "$(frames got.wav)" = 48000 ]
standard output without /proc|no_proc_possible|unshare --mount sh -c "mount -t tmpfs none /proc && exec $render in.wav /dev/stdout --tail 0" > got.wav|0|wrote into|[ "$(frames got.wav)" = 48000 ] && [ -L /dev/stdout ]
dash reads standard input from a pipe|:|cat in.wav \| $render - out.wav --tail 0 --bypass|0|wrote|silent_diff out.wav in.wav && no_temp
dash reads standard input from a file|:|$render - out.wav --tail 0 --bypass < in.wav|0|wrote|silent_diff out.wav in.wav && no_temp
standard input as the output is refused|:|$render - /dev/stdout < in.wav 1<> in.wav|2|is the input file|cmp -s in.wav ../in.wav
another user's file keeps its owner|[ "$(id -u)" = 0 ] \|\| exit 77; cp in.wav theirs.wav && chown nobody:nogroup theirs.wav && chmod 640 theirs.wav|$render in.wav theirs.wav --tail 0.5|0|replaced|[ "$(stat -c %U:%G:%a theirs.wav)" = nobody:nogroup:640 ] && [ "$(frames theirs.wav)" = 72000 ]
another user's file in a sticky folder|[ "$(id -u)" = 0 ] \|\| exit 77; mkdir st && chmod 1777 st && cp in.wav st/t.wav && chown nobody st/t.wav && chmod 666 st/t.wav|TMPDIR=st setpriv --reuid=daemon --regid=daemon --clear-groups $render in.wav st/t.wav --tail 0.5|0|wrote into|[ "$(stat -c %U:%a st/t.wav)" = nobody:666 ] && [ "$(frames st/t.wav)" = 72000 ] && ! ls -a st \| grep -q partial
read-only file is refused early|[ "$(id -u)" != 0 ] \|\| exit 77; cp in.wav ro.wav && chmod 444 ro.wav|timeout -k 5 20 $render in.wav ro.wav --tail 3600|1|Permission denied|cmp -s ro.wav in.wav && [ "$(stat -c %a ro.wav)" = 444 ] && no_partial && no_temp
root's read-only file is written as cp would|[ "$(id -u)" = 0 ] \|\| exit 77; cp in.wav ro.wav && chmod 444 ro.wav|$render in.wav ro.wav --tail 0.5|0|replaced|[ "$(stat -c %a ro.wav)" = 444 ] && [ "$(frames ro.wav)" = 72000 ]
special bits are not carried onto a new file|cp in.wav s.wav && chmod 4755 s.wav && stat -c %i s.wav > inode|$render in.wav s.wav --tail 0.5|0|wrote into|[ "$(stat -c %i s.wav)" = "$(cat inode)" ] && [ "$(frames s.wav)" = 72000 ] && no_temp
hard link is written in place|cp in.wav h.wav && ln h.wav h2.wav|$render in.wav h.wav --tail 0.5|0|wrote into|[ "$(stat -c %i h.wav)" = "$(stat -c %i h2.wav)" ] && [ "$(frames h2.wav)" = 72000 ]
full disk keeps the file a link points at|full_disk; cp in.wav full/t.wav && ln -s full/t.wav link.wav|$render in.wav link.wav --tail 3|1|No space left on device|cmp -s full/t.wav in.wav && [ -L link.wav ] && ! ls -a full \| grep -q partial
full disk keeps a file written in place|full_disk; cp in.wav full/t.wav && chmod 4755 full/t.wav|$render in.wav full/t.wav --tail 3|1|No space left on device|cmp -s full/t.wav in.wav && no_temp
full disk without fallocate keeps a file written in place|full_ext2; head -c 1000000 /dev/urandom > full/t.wav && ln full/t.wav full/t2.wav && cp full/t.wav keep|$render in.wav full/t.wav --tail 10|1|No space left on device|cmp -s full/t.wav keep && [ "$(stat -c %s full/t.wav)" = 1000000 ] && no_temp
full disk without fallocate keeps a descriptor's file|full_ext2; head -c 1000000 /dev/urandom > full/t.wav && cp full/t.wav keep|$render in.wav /dev/stdout --tail 10 1<> full/t.wav|1|No space left on device|cmp -s full/t.wav keep && no_temp
full disk keeps the demo clip's output|full_disk; cp in.wav full/clip.wav|$bin/nimbrale-demo-clip full/clip.wav|1|cannot write 'full/clip.wav': .*space|cmp -s full/clip.wav in.wav && ! ls -a full \| grep -q partial
demo clip into a pipe|:|$bin/nimbrale-demo-clip - \| cat > got.wav|0||[ "$(frames got.wav)" = 288000 ] && no_temp
demo clip through a link|cp in.wav t.wav && ln -s t.wav l.wav|$bin/nimbrale-demo-clip l.wav|0||[ -L l.wav ] && [ "$(frames t.wav)" = 288000 ]
nothing is created under /dev|:|$render in.wav /dev/nimbrale-test.wav --tail 0|1|cannot write|[ ! -e /dev/nimbrale-test.wav ]
replaced file keeps its mode|cp in.wav private.wav && chmod 600 private.wav|$render in.wav private.wav --tail 0.5|0|replaced|[ "$(stat -c %a private.wav)" = 600 ] && [ "$(frames private.wav)" = 72000 ]
new file follows the umask|umask 027|$render in.wav fresh.wav --tail 0|0|wrote fresh.wav|[ "$(stat -c %a fresh.wav)" = 640 ]
killed once written leaves no work file|:|killed_at written $render in.wav out.wav --tail 0.5|137||[ ! -e out.wav ] && no_partial
killed once written leaves the file it replaces|cp in.wav old.wav|killed_at written $render in.wav old.wav --tail 0.5|137||cmp -s old.wav in.wav && no_partial
new file gets the folder's default access list|acl_folder|$render in.wav acl/new.wav --tail 0|0|wrote|same_acl acl/new.wav && [ "$(frames acl/new.wav)" = 48000 ]
new file gets the folder's default access list (no O_TMPFILE)|acl_folder; no_tmpfile|LD_PRELOAD="$preload" $render in.wav acl/new.wav --tail 0|0|wrote|same_acl acl/new.wav && ! ls -a acl \| grep -q partial
replaced file in a folder with a default access list gets none|acl_folder; cp in.wav acl/old.wav && setfacl -b acl/old.wav && chmod 640 acl/old.wav|$render in.wav acl/old.wav --tail 0.5|0|replaced|[ -z "$(getfacl -cps acl/old.wav)" ] && [ "$(stat -c %a acl/old.wav)" = 640 ]
file bind-mounted over the output is written into|[ "$(id -u)" = 0 ] \|\| exit 77; cp in.wav bound.wav && cp in.wav src.wav && { mount --bind src.wav bound.wav \|\| exit 77; }|$render in.wav bound.wav --tail 0.5|0|wrote into|[ "$(frames src.wav)" = 72000 ] && no_temp && no_partial
replaced file keeps its extended attributes|cp in.wav x.wav && { setfattr -n user.take -v 3 x.wav 2> /dev/null \|\| exit 77; }|$render in.wav x.wav --tail 0.5|0|replaced|[ "$(getfattr --only-values -n user.take x.wav)" = 3 ] && [ "$(frames x.wav)" = 72000 ]
replaced file keeps its flags|cp in.wav d.wav && { chattr +d d.wav 2> /dev/null \|\| exit 77; }|$render in.wav d.wav --tail 0.5|0|replaced|lsattr d.wav \| cut -d' ' -f1 \| grep -q d && [ "$(frames d.wav)" = 72000 ]
interrupted by SIGTERM|:|bg TERM $render in.wav long.wav --tail 3600 --block-size 1|130|interrupted|[ ! -e long.wav ] && no_partial
interrupted by SIGINT|:|bg INT $render in.wav long.wav --tail 3600 --block-size 1|130|interrupted|[ ! -e long.wav ] && no_partial
interrupted by SIGHUP|:|bg HUP $render in.wav long.wav --tail 3600 --block-size 1|130|interrupted|[ ! -e long.wav ] && no_partial
work file swapped as the render begins (no O_TMPFILE)|attacked_folder; no_tmpfile|swap created env LD_PRELOAD="$preload" $render in.wav sec/target.wav --tail 4 --block-size 8|0|wrote|victim_intact && [ ! -L sec/target.wav ] && [ "$(frames sec/target.wav)" = 240000 ]
work file swapped once written (no O_TMPFILE)|attacked_folder; no_tmpfile|swap written env LD_PRELOAD="$preload" $render in.wav sec/target.wav --tail 0.5|0|wrote|victim_intact && [ ! -L sec/target.wav ] && [ "$(frames sec/target.wav)" = 72000 ]
work file swapped just before linking (no O_TMPFILE)|attacked_folder; no_tmpfile|swap linking env LD_PRELOAD="$preload" $render in.wav sec/target.wav --tail 0.5|0|wrote|victim_intact && [ ! -L sec/target.wav ] && [ "$(frames sec/target.wav)" = 72000 ]
work file over a file swapped as the render begins (no O_TMPFILE)|attacked_folder; cp in.wav sec/target.wav && chown nobody sec/target.wav; no_tmpfile|swap created env LD_PRELOAD="$preload" $render in.wav sec/target.wav --tail 4 --block-size 8|1|temporary file was replaced|victim_intact && [ ! -L sec/target.wav ] && cmp -s sec/target.wav in.wav
work file over a file swapped once written (no O_TMPFILE)|attacked_folder; cp in.wav sec/target.wav && chown nobody sec/target.wav; no_tmpfile|swap written env LD_PRELOAD="$preload" $render in.wav sec/target.wav --tail 0.5|1|temporary file was replaced|victim_intact && [ ! -L sec/target.wav ] && cmp -s sec/target.wav in.wav
work file over a file swapped just before the rename|attacked_folder; cp in.wav sec/target.wav && chown nobody sec/target.wav|swap linking $render in.wav sec/target.wav --tail 0.5|1|temporary file was replaced|victim_intact && [ ! -L sec/target.wav ] && cmp -s sec/target.wav in.wav
input swapped once the work file exists|attacked_input|swap_input created $render sec/in.wav out.wav --bypass --tail 0|0|wrote|victim_intact && silent_diff out.wav in.wav
demo clip's work file swapped once written (no O_TMPFILE)|attacked_folder; no_tmpfile|swap written env LD_PRELOAD="$preload" $bin/nimbrale-demo-clip sec/clip.wav|0||victim_intact && [ ! -L sec/clip.wav ] && [ "$(frames sec/clip.wav)" = 288000 ]
standard output closed|:|timeout -k 5 20 $render in.wav - --tail 0 >&-|1|standard output is closed|no_temp
standard input closed|:|timeout -k 5 20 $render - out.wav --tail 0 <&-|2|standard input is closed|[ ! -e out.wav ] && no_temp
both standard streams closed|:|timeout -k 5 20 $render - - --tail 0 <&- >&-|2|standard input is closed|no_temp
standard output closed while writing a file|:|timeout -k 5 20 $render in.wav out.wav --tail 0 >&-|0|wrote out.wav|[ "$(frames out.wav)" = 48000 ]
descriptor 3 that was never opened|:|timeout -k 5 20 $render in.wav /dev/fd/3 --tail 0 3>&-|1|descriptor 3 is not open|no_temp
descriptor 4 that was never opened|:|timeout -k 5 20 $render in.wav /proc/self/fd/4 --tail 0 4>&-|1|descriptor 4 is not open|no_temp
SIGINT while a named pipe in is silent|mkfifo inpipe && { sleep 8 > inpipe & }|bg INT $render inpipe out.wav --tail 0|130|interrupted|[ ! -e out.wav ] && no_temp && no_partial
SIGTERM while standard input is a silent pipe|mkfifo inpipe && { sleep 8 > inpipe & }|bg TERM $render - out.wav --tail 0 < inpipe|130|interrupted|[ ! -e out.wav ] && no_temp && no_partial
SIGTERM while a named pipe out is stalled|mkfifo outpipe && { sleep 8 < outpipe & }|bg TERM $render in.wav outpipe --tail 20|130|interrupted|no_temp && no_partial
SIGINT while standard output is stalled|mkfifo outpipe && { sleep 8 < outpipe & }|bg INT $render in.wav - --tail 20 > outpipe|130|interrupted|no_temp && no_partial
SIGINT while a named pipe out has no reader|mkfifo outpipe|bg INT $render in.wav outpipe --tail 0|130|interrupted|[ -p outpipe ] && no_temp && no_partial
SIGTERM while the demo clip's pipe is stalled|mkfifo outpipe && { sleep 8 < outpipe & }|bg TERM $bin/nimbrale-demo-clip outpipe|130|interrupted|no_temp
non-blocking standard input|:|python3 -c "$nonblocking_stdin" $render - out.wav --tail 0 --bypass|0|wrote|silent_diff out.wav in.wav && no_temp
name of 244 bytes|:|$render in.wav "$long_name" --tail 0|0|wrote|[ "$(frames "$long_name")" = 48000 ] && no_partial
existing file of a 244-byte name|cp in.wav "$long_name"|$render in.wav "$long_name" --tail 0.5|0|replaced|[ "$(frames "$long_name")" = 72000 ] && no_partial
append-only file is refused early|[ "$(id -u)" = 0 ] \|\| exit 77; cp in.wav ao.wav && { chattr +a ao.wav 2> /dev/null \|\| exit 77; }|timeout -k 5 20 $render in.wav ao.wav --tail 3600|1|append-only|cmp -s ao.wav in.wav && no_partial && no_temp
filesystem without rename2 or hard links|no_rename2|LD_PRELOAD="$preload" $render in.wav fresh.wav --tail 0|0|wrote fresh.wav|[ "$(frames fresh.wav)" = 48000 ] && [ ! -L fresh.wav ] && no_partial
socket's name is refused early|python3 -c "import socket; socket.socket(socket.AF_UNIX).bind('sock')"|timeout -k 5 20 $render in.wav sock --tail 3600|1|socket's name|[ -S sock ] && no_temp
a file in /dev/shm|rm -f /dev/shm/nimbrale-case-$(id -u).wav|$render in.wav /dev/shm/nimbrale-case-$(id -u).wav --tail 0|0|wrote|[ "$(frames /dev/shm/nimbrale-case-$(id -u).wav)" = 48000 ] && rm /dev/shm/nimbrale-case-$(id -u).wav
header claims 4 GB|:|$render lie.wav out.wav --tail 0.5|0|claims more audio|[ "$(frames out.wav)" = 25000 ]
header only|:|$render header-only.wav out.wav|2|holds no audio|[ ! -e out.wav ] && no_partial
lower range ends|:|$render in.wav out.wav --tail 0 ${mins[*]}|0|wrote|[ "$(frames out.wav)" = 48000 ]
upper range ends|:|$render in.wav out.wav --tail 0 ${maxs[*]}|0|wrote|[ "$(frames out.wav)" = 48000 ]
just past an end|:|$render in.wav out.wav --set feedbackDelay=0.9001|2|out of range|[ ! -e out.wav ]
two points|:|$render in.wav out.wav --set depth=.5.5|2|not a number|[ ! -e out.wav ]
dangling exponent|:|$render in.wav out.wav --set depth=1e|2|not a number|[ ! -e out.wav ]
huge exponent|:|$render in.wav out.wav --set depth=1e999|2|out of range|[ ! -e out.wav ]
preset past 32 bits|:|$render in.wav out.wav --preset 4294967298|2|out of range|[ ! -e out.wav ]
block size past 32 bits|:|$render in.wav out.wav --block-size 4294967360|2|out of range|[ ! -e out.wav ]
whole number wanted|:|$render in.wav out.wav --set routing=2.5|2|not a whole number|[ ! -e out.wav ]
trailing slash|:|$render in.wav nosuchdir/|2|names a folder|[ ! -e nosuchdir ]
missing folder|:|$render in.wav nosuch/out.wav|1|'nosuch/out.wav': No such file or directory|no_partial
existing output|cp in.wav old.wav|$render in.wav old.wav --tail 0|0|replaced old.wav|! cmp -s old.wav in.wav
three channels|:|$render three.wav out.wav|2|3 channels; only mono and stereo|[ ! -e out.wav ]
mono to stereo|:|$render mono.wav out.wav --set routing=5|0|2 channels|[ "$(channels out.wav)" = 2 ] && ! silent_diff "|sox out.wav -p remix 1" "|sox out.wav -p remix 2"
mono kept mono|:|$render mono.wav out.wav --mono|0|1 channel|[ "$(channels out.wav)" = 1 ]
standard header|:|$render in.wav out.wav --tail 0|0|wrote|soxi_clean out.wav
64-bit float WAV|:|$render fmt-f64.wav out.wav --tail 0|0|wrote|[ "$(frames out.wav)" = 48000 ] && soxi_clean out.wav
W64|:|$render fmt-w.w64 out.wav --tail 0|0|wrote|[ "$(frames out.wav)" = 48000 ]
RF64|:|$render fmt-r.rf64 out.wav --tail 0|0|wrote|[ "$(frames out.wav)" = 48000 ]
AIFF|:|$render fmt-a.aiff out.wav --tail 0|0|wrote|[ "$(frames out.wav)" = 48000 ]
CAF|:|$render fmt-c.caf out.wav --tail 0|0|wrote|[ "$(frames out.wav)" = 48000 ]
FLAC|:|$render fmt-f.flac out.wav --tail 0|0|wrote|[ "$(frames out.wav)" = 48000 ]
Ogg Vorbis|:|$render fmt-v.ogg out.wav --tail 0|0|wrote|[ "$(channels out.wav)" = 2 ]
Opus|:|$render fmt-o.opus out.wav --tail 0|0|wrote|[ "$(channels out.wav)" = 2 ]
MP3|[ -s fmt-m.mp3 ]|$render fmt-m.mp3 out.wav --tail 0|0|wrote|[ "$(channels out.wav)" = 2 ]
bypass from the command line|:|$render in.wav out.wav --tail 0 --set bypass=0|0|wrote|silent_diff out.wav in.wav
bypass switch|:|$render in.wav out.wav --tail 0 --bypass|0|wrote|silent_diff out.wav in.wav
link only recorded|:|$render in.wav out.wav --tail 0 --set depthInner=4|0|only records the link|[ -e out.wav ]
renderer help|:|$render --help|0||$render --help \| grep -q 'changes only the readout'
demo clip help|:|$bin/nimbrale-demo-clip --help|0||[ ! -e --help ]
demo clip unknown option|:|$bin/nimbrale-demo-clip --bogus|2|unknown option|[ ! -e --bogus ]
image tool help|:|$bin/nimbrale-images --help|0||[ ! -e --help ]
image tool unknown option|:|$bin/nimbrale-images --bogus x|2|unknown option|[ ! -e --bogus ]
TABLE
)

failed=0
while IFS= read -r row; do
  row=${row//\\|/$'\x01'}
  IFS='|' read -r name setup command code pattern check <<< "$row"
  setup=${setup//$'\x01'/|}; command=${command//$'\x01'/|}; pattern=${pattern//$'\x01'/|}; check=${check//$'\x01'/|}
  rm -rf case && mkdir case && cp ./*.wav ./fmt-* case/ 2>/dev/null
  (
    cd case
    mkdir tmp && export TMPDIR=$PWD/tmp
    eval "$setup" || { echo "setup failed"; exit 99; } # a setup may 'exit 77': the row is skipped
    if [[ $command == bg\ * ]]; then
      read -r _ signal rest <<< "$command"
      ( eval "exec $rest" 2> err.txt > /dev/null ) &
      pid=$!
      sleep 1.5
      kill -s "$signal" $pid
      # A program that does not stop when told to is a finding, not a hang of the suite.
      ( sleep 10; kill -9 $pid 2> /dev/null ) &
      watchdog=$!
      wait $pid
      rc=$?
      kill $watchdog 2> /dev/null
    else
      eval "$command" 2> err.txt > out.txt
      rc=$?
    fi
    [ "$rc" = "$code" ] || { echo "exit code $rc, expected $code; stderr: $(head -c 400 err.txt)"; exit 1; }
    if [ -n "$pattern" ] && ! grep -qE -- "$pattern" err.txt; then
      echo "stderr does not match '$pattern': $(head -c 400 err.txt)"; exit 1
    fi
    eval "$check" || { echo "check failed: $check; stderr: $(head -c 400 err.txt)"; exit 1; }
  ) > case.log 2>&1
  status=$?
  if mountpoint -q case/full 2> /dev/null; then umount case/full; fi
  [ -e case/bound.wav ] && umount case/bound.wav 2> /dev/null
  [ -e case/ao.wav ] && chattr -a case/ao.wav 2> /dev/null
  if [ $status = 0 ]; then echo "ok      $name"
  elif [ $status = 77 ]; then echo "skipped $name (needs root)"
  else echo "FAILED  $name: $(cat case.log)"; failed=1; fi
done <<< "$cases"
exit $failed
