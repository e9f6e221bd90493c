#!/bin/bash
# The host program end to end: describe, params, render at several block sizes, bypass, state.
set -euo pipefail
HOST=$1
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export APPDATA="$TMP/appdata" LOCALAPPDATA="$TMP/local"
mkdir -p "$APPDATA" "$LOCALAPPDATA"

"$HOST" describe > "$TMP/describe.json"
grep -q '"com.tovlinsound.aax.zelvo.1.1"' "$TMP/describe.json"
test "$(grep -c '"plugin_id"' "$TMP/describe.json")" -eq 2
test "$("$HOST" params | wc -l)" -eq 726

for block in 1 17 512 1024 4096 8192; do
  "$HOST" render -o "$TMP/out$block.wav" --block "$block" --seconds 0.5 > "$TMP/log"
  grep -q "rendered 0.500 s" "$TMP/log"
  if grep -q "left  peak 0.000000" "$TMP/log"; then echo "block $block: the demo is silent" >&2; exit 1; fi
  test -s "$TMP/out$block.wav"
done

# Both variants render stereo.
"$HOST" render -o "$TMP/mono.wav" --variant mono --seconds 2 > /dev/null
"$HOST" render -o "$TMP/stereo.wav" --variant stereo --seconds 2 > /dev/null
test "$(stat -c %s "$TMP/mono.wav")" -eq "$(stat -c %s "$TMP/stereo.wav")"
# The engine's time is the audio's: a second run writes the same file, byte for byte.
"$HOST" render -o "$TMP/stereo2.wav" --variant stereo --seconds 2 > /dev/null
cmp "$TMP/stereo.wav" "$TMP/stereo2.wav"

"$HOST" render -o "$TMP/bypass.wav" --bypass --seconds 1 > "$TMP/log"
grep -q "left  peak 0.000000" "$TMP/log"
grep -q "right peak 0.000000" "$TMP/log"

"$HOST" render -o "$TMP/a.wav" --seconds 0.1 --set volume=0.3 --save-state "$TMP/a.state" > /dev/null
"$HOST" render -o "$TMP/b.wav" --seconds 0.1 --state "$TMP/a.state" --save-state "$TMP/b.state" > /dev/null
cmp "$TMP/a.state" "$TMP/b.state"
# Into a file first: grep -q stops reading at its match, and under pipefail the writer's broken
# pipe would fail the step at random.
"$HOST" state dump "$TMP/a.state" > "$TMP/a.json"
grep -q '"version": "1.5.21-5399"' "$TMP/a.json"

# Refusals: a clear message and a non-zero exit, and no output file left behind.
head -c 200 /dev/urandom > "$TMP/bad.state"
fails() { if "$@"; then echo "expected a failure: $*" >&2; exit 1; fi; }
fails "$HOST" render -o "$TMP/never.wav" --state "$TMP/bad.state" 2> "$TMP/err"
grep -q "zelvo-host:" "$TMP/err"
test ! -e "$TMP/never.wav"
fails "$HOST" render --block 8193 2> /dev/null
fails "$HOST" render --set nosuchparameter=0.5 -o "$TMP/never.wav" 2> /dev/null
fails "$HOST" --plugin "$TMP/none.so" describe 2> /dev/null
test ! -e "$TMP/never.wav"
# A standard output that cannot take the summary, as the shell gives it (full, or closed with >&-),
# fails the render before any file is put in place, and says why in one line.
mkdir -p "$TMP/n"
for redirect in full closed; do
  echo old > "$TMP/n/out.wav"; echo old > "$TMP/n/s.state"
  if [ $redirect = full ]; then
    fails "$HOST" render --seconds 0.1 -o "$TMP/n/out.wav" --save-state "$TMP/n/s.state" > /dev/full 2> "$TMP/err"
  else
    fails "$HOST" render --seconds 0.1 -o "$TMP/n/out.wav" --save-state "$TMP/n/s.state" >&- 2> "$TMP/err"
  fi
  grep -qx "zelvo-host: cannot write the standard output: .*" "$TMP/err"
  test "$(cat "$TMP/n/out.wav" "$TMP/n/s.state")" = "$(printf 'old\nold')"
  test "$(ls -A "$TMP/n" | wc -l)" -eq 2
done
fails "$HOST" render --seconds 0.1 -o /dev/stdout >&- 2> "$TMP/err"
grep -qx "zelvo-host: cannot write /dev/stdout: Bad file descriptor" "$TMP/err"
echo "host program: all checks passed"
