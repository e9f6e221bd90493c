#!/bin/bash
# scripts/play-soak.py's verdict, tried on stand-ins of the player (a zelvo-host of this script's own in
# a build folder of its own, whose `state dump` is the real program's):
# - a player that says "saved the state to FILE" and leaves FILE empty is a player that lost its state:
#   the soak fails it, naming what `state dump` said; one that leaves a real state there passes;
# - a player that says so and leaves FILE as it was lost its state too, even where FILE holds a state an
#   earlier player saved there: of players sharing one file, each save is proven by a new file of its own;
# - a soak stopped by Ctrl-C (SIGINT) says so in its last line, with the signal's name;
# - a soak beside a display another X server holds runs its players on an X server of its own, and one
#   whose X server cannot start ends with status 2 and says why;
# - the stand-in itself takes a SIGTERM that comes as it says it plays, as the soak's plans count on;
# - the soak's JACK server leaves the user's JACK database (jack_db-UID in /dev/shm) as it was.
# Usage: play_soak_test.sh ZELVO_HOST SOAK_SCRIPT
# Without Python 3, Xvfb, jackd or jack_midiseq it skips (exit 77); under CI (CI=true) it fails instead.
set -uo pipefail
HOST=$1 SOAK=$2
for tool in python3 Xvfb jackd jack_midiseq; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ]; then echo "FAIL: $tool is not on PATH (under CI the test may not skip)"; exit 1; fi
    echo "skipped: $tool is not on PATH"
    exit 77
  fi
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/play-soak-test-XXXXXX")
SOAK_PID=''
cleanup() {
  [ -n "$SOAK_PID" ] && kill "$SOAK_PID" 2>/dev/null && wait "$SOAK_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A real state, which the stand-in of the "real" kind puts where it was asked to save.
"$HOST" render -o /dev/null --seconds 0.1 --save-state "$WORK/real.state" >/dev/null || { echo "cannot render a state"; exit 1; }
mkdir -p "$WORK/build/host"
cat >"$WORK/build/host/zelvo-host" <<EOF
#!/bin/bash
# A stand-in of the player: plays nothing, ends on SIGINT or SIGTERM with status 0 after the line of a
# saved state; the state it leaves is empty or real (STAND_IN_STATE), or real only where no player saved
# to that file before (once), the file left as it was otherwise.
[ "\$1" = play ] || exec "$HOST" "\$@"
trap 'stopped=1' INT TERM
save=''
while [ \$# -gt 0 ]; do [ "\$1" = --save-state ] && save=\$2; shift; done
# Cleared before the line: the soak's stop may come as soon as the line is out.
stopped=''
echo "playing at 48000 Hz, 128 frames a period (2.7 ms): a stand-in"
# A stop between the look at the flag and the wait is kept by the trap but wakes no wait: the short
# sleep bounds how long it waits unseen, on a loaded machine too.
while [ -z "\$stopped" ]; do sleep 0.2 & wait \$!; done
kill \$! 2>/dev/null
case "\$STAND_IN_STATE" in
  real) cp "$WORK/real.state" "\$save.new" && mv "\$save.new" "\$save" ;;
  once) if mkdir "\$save.saved-once" 2>/dev/null; then cp "$WORK/real.state" "\$save.new" && mv "\$save.new" "\$save"; fi ;;
  *) : >"\$save" ;;
esac
echo "saved the state to \$save"
EOF
chmod +x "$WORK/build/host/zelvo-host"

# Players all played (none killed before its stand-in takes its signals); a fixed seed, so the same
# plans every time: one player with a state file of its own, then two sessions of two players sharing
# one file.
soak() { # OUT STATE-KIND
  STAND_IN_STATE=$2 python3 "$SOAK" --build "$WORK/build" --out "$WORK/$1" --sessions 3 --max-players 2 --busy 0 \
    --long-share 0 --editor-share 0 --seed 7 >"$WORK/$1.log" 2>&1
}

echo "== a stand-in that empties its state file"
soak empty empty
rc=$?
[ $rc -eq 1 ] || fail "the soak of players that lose their states ended with status $rc, not 1: $(tail -3 "$WORK/empty.log")"
lost=$(grep -c '^session .*: state not saved: zelvo-host state dump .* ended with status 1: ' "$WORK/empty.log")
saying=$(cat "$WORK"/empty/sessions/*/*/stdout | grep -c 'saved the state to')
[ "$lost" -gt 0 ] && [ "$lost" -eq "$saying" ] ||
  fail "of $saying players that said they saved, $lost were failed for a state the host cannot read: $(grep -m3 '^session ' "$WORK/empty.log")"
tail -1 "$WORK/empty.log"

echo "== a stand-in that saves only the first time, sharing a file with others"
soak once once
rc=$?
[ $rc -eq 1 ] || fail "the soak of players that save nothing after the first ended with status $rc, not 1: $(tail -3 "$WORK/once.log")"
# The one with a file of its own and the first to save the shared file saved; the three others said so,
# and saved nothing: the shared file read back all the same.
shared=$(grep -c '"--state"' "$WORK/once/players.jsonl")
unsaved=$(grep -c '^session .*: state not saved: .* was not replaced' "$WORK/once.log")
[ "$shared" -eq 4 ] || fail "the seed's plans changed: $shared players share a state file, not 4"
[ "$unsaved" -eq $((shared - 1)) ] ||
  fail "of $shared players that shared a file and said they saved it, once in all, $unsaved were failed, not $((shared - 1)): $(grep -m4 '^session ' "$WORK/once.log")"
grep -q 'zelvo-host state dump' "$WORK/once.log" && fail "a state read back unreadable: $(grep -m2 'state dump' "$WORK/once.log")"
tail -1 "$WORK/once.log"

echo "== a stand-in that leaves a real state"
soak real real
rc=$?
[ $rc -eq 0 ] || fail "the soak of players that save their states ended with status $rc: $(grep -m3 '^session ' "$WORK/real.log"; tail -3 "$WORK/real.log")"
tail -1 "$WORK/real.log"

# The user's JACK database beside a soak: the soak's JACK server keeps its files in a /dev/shm of the
# soak's own, so its clean end leaves the user's jack_db-UID (its properties, here a stand-in of them)
# and the rest of /dev/shm as they were. Tried where this test's own /dev/shm is its run's, never the
# user's, and where the soak could make one of its own (else it says why, and the check is left out).
echo "== the user's JACK database beside a soak"
if [ -z "${ZELVO_TEST_RUN:-}" ] || [ -e "$ZELVO_TEST_RUN/shares-dev-shm" ]; then
  echo "left out: this test's /dev/shm is the user's"
else
  db=/dev/shm/jack_db-$(id -u)
  mkdir -p "$db" && echo "the user's properties" >"$db/metadata.db"
  before=$(ls -A /dev/shm "$db")
  soak beside real
  rc=$?
  if grep -q '^play-soak: no /dev/shm of its own' "$WORK/beside.log"; then
    echo "left out: $(grep -m1 '^play-soak: no /dev/shm of its own' "$WORK/beside.log")"
  else
    [ $rc -eq 0 ] || fail "the soak beside the user's JACK database ended with status $rc: $(tail -3 "$WORK/beside.log")"
    [ "$(cat "$db/metadata.db" 2>/dev/null)" = "the user's properties" ] ||
      fail "the soak's JACK server took the user's $db/metadata.db with it"
    [ "$(ls -A /dev/shm "$db" 2>&1)" = "$before" ] || fail "the soak changed the user's /dev/shm: $(ls -A /dev/shm "$db" 2>&1 | tr '\n' ' ')"
  fi
  rm -rf "$db"
fi

# An Xvfb that finds a display held first, as a second soak's did while another soak ran: another X
# server takes the display it is asked for (":N"), or, where it picks a free one itself (-displayfd),
# the first one free; then the real Xvfb runs with what it was given, or, with HELD_FAILS, on the held
# display, where it cannot start ("Server is already active for display N").
mkdir -p "$WORK/bin"
cat >"$WORK/bin/Xvfb" <<EOF
#!/bin/bash
held='' fd='' previous=''
for a in "\$@"; do
  [[ "\$a" =~ ^:[0-9]+\$ ]] && held=\${a#:}
  [ "\$previous" = -displayfd ] && fd=\$a
  previous=\$a
done
# The held server keeps no descriptor of the soak's.
if [ -n "\$held" ]; then
  $(command -v Xvfb) ":\$held" -nolisten tcp >/dev/null 2>&1 &
  until [ -S "/tmp/.X11-unix/X\$held" ]; do sleep 0.05; done
else
  (eval "exec \$fd>&-"; exec $(command -v Xvfb) -displayfd 3 -nolisten tcp 3>"$WORK/held.display" >/dev/null 2>&1) &
  until grep -q . "$WORK/held.display" 2>/dev/null; do sleep 0.05; done
  held=\$(cat "$WORK/held.display")
fi
echo "\$!" >"$WORK/held.pid"
echo "\$held" >"$WORK/held.display"
if [ -n "\${HELD_FAILS:-}" ]; then exec $(command -v Xvfb) ":\$held" "\$@"; fi
exec $(command -v Xvfb) "\$@"
EOF
chmod +x "$WORK/bin/Xvfb"
held_soak() { # OUT [HELD_FAILS]
  rm -f "$WORK/held.display" "$WORK/held.pid"
  HELD_FAILS=${2:-} PATH="$WORK/bin:$PATH" STAND_IN_STATE=real python3 "$SOAK" --build "$WORK/build" --out "$WORK/$1" \
    --sessions 1 --max-players 1 --busy 0 --long-share 0 --editor-share 0 --seed 7 >"$WORK/$1.log" 2>&1
  local rc=$?
  [ -s "$WORK/held.pid" ] && kill "$(cat "$WORK/held.pid")" 2>/dev/null
  return $rc
}

echo "== a display already held"
held_soak held
rc=$?
held=$(cat "$WORK/held.display" 2>/dev/null)
[ $rc -eq 0 ] || fail "the soak beside a held display ended with status $rc: $(tail -3 "$WORK/held.log")"
grep -q "^play-soak: its X server is :[0-9]" "$WORK/held.log" || fail "the soak named no X server of its own: $(head -3 "$WORK/held.log")"
grep -q "^play-soak: its X server is :$held\$" "$WORK/held.log" && fail "the soak ran its players on the held display :$held"
grep "^play-soak: its X server" "$WORK/held.log"

echo "== a display already held, where its X server cannot start"
held_soak held-fails 1
rc=$?
last=$(tail -1 "$WORK/held-fails.log")
echo "$last"
[ $rc -eq 2 ] || fail "the soak whose X server could not start ended with status $rc, not 2: $last"
[[ "$last" == "play-soak: the soak's X server could not start: Xvfb ended with status 1 ("?*"); see "* ]] ||
  fail "the last line of a soak whose X server could not start: $last"
# The stand-in itself: a SIGTERM taken while it says it plays (its write of that line held by a full
# pipe, which is then read) ends it with its state saved, as the soak's plans count on. A stand-in that
# forgets the signal goes on waiting, in a sleep of its loop: that is the verdict, with no clock.
echo "== a stand-in stopped while it says it plays"
held=$(STAND_IN_STATE=real python3 - "$WORK/build/host/zelvo-host" "$WORK/held.state" <<'PY'
import os, signal, subprocess, sys, time
stand_in, state = sys.argv[1:3]
read_end, write_end = os.pipe()
os.set_blocking(write_end, False)
for size in (4096, 1):
    try:
        while True:
            os.write(write_end, b"x" * size)
    except BlockingIOError:
        pass
os.set_blocking(write_end, True)
player = subprocess.Popen([stand_in, "play", "--no-editor", "--save-state", state], stdout=write_end)
os.close(write_end)
def read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return ""
def waits_in_its_loop():
    children = read(f"/proc/{player.pid}/task/{player.pid}/children").split()
    return any(read(f"/proc/{child}/comm") == "sleep" for child in children)
# The bound only keeps a broken stand-in from hanging the test.
end = time.monotonic() + 600
def until(what):
    while not what() and player.poll() is None and time.monotonic() < end:
        time.sleep(0.01)
# Its main thread waits in write(2) to its standard output, the full pipe.
write_call = {"x86_64": "1", "aarch64": "64", "riscv64": "64", "i686": "4"}[os.uname().machine]
def writes_its_line():
    return read(f"/proc/{player.pid}/syscall").split()[:2] == [write_call, "0x1"]
until(writes_its_line)
if player.poll() is not None or not writes_its_line():
    print(f"the stand-in never waited to write its line: {'ended with status %d' % player.returncode if player.poll() is not None else 'it runs'}")
    sys.exit()
player.send_signal(signal.SIGTERM)
os.set_blocking(read_end, False)
said = b""
def drained_then(what):
    global said
    try:
        said += os.read(read_end, 65536)
    except BlockingIOError:
        pass
    return what()
until(lambda: drained_then(waits_in_its_loop))
if player.poll() is None:
    print("it forgot the SIGTERM taken as it said it plays: " + ("it waits in its loop" if waits_in_its_loop() else "it still runs"))
    player.kill()
elif player.wait() != 0:
    print(f"it ended with status {player.returncode}")
elif not os.path.getsize(state):
    print("it saved nothing")
PY
)
[ -z "$held" ] || fail "a stand-in stopped while it says it plays: $held"

echo "== Ctrl-C"
STAND_IN_STATE=real python3 "$SOAK" --build "$WORK/build" --out "$WORK/cut" --sessions 1000 --busy 0 --long-share 0 \
  --editor-share 0 --seed 7 >"$WORK/cut.log" 2>&1 &
SOAK_PID=$!
# Stopped once a player plays.
until cat "$WORK"/cut/sessions/*/*/stdout 2>/dev/null | grep -q 'playing at' || ! kill -0 "$SOAK_PID" 2>/dev/null; do sleep 0.1; done
kill -INT "$SOAK_PID"
wait "$SOAK_PID"
rc=$?
SOAK_PID=''
last=$(tail -1 "$WORK/cut.log")
echo "$last"
[ $rc -eq 1 ] || fail "the soak stopped by SIGINT ended with status $rc, not 1"
[[ "$last" == *"; the soak was cut short: stopped (Interrupt)" ]] || fail "the last line of a soak stopped by SIGINT: $last"

if [ $failures -ne 0 ]; then echo "$failures checks failed"; exit 1; fi
echo "the soak's verdict holds"
