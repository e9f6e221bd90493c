#!/bin/bash
# The suite keeps to itself, checked from outside as a user's desktop would see it: representative
# window tests are started as a user types them in a terminal of a desktop session, with a DISPLAY
# that is watched, a HOME of the check's own and a TMPDIR of its own. Afterwards:
# - nothing happened on the watched display: no window was made or mapped, no key or pointer event
#   reached it (its root window hears every one of them);
# - nothing landed in HOME (DELETE's Trash, configuration, caches);
# - no process of the runs is left (Xvfb, jackd, zelvo-host, zenity stand-ins), no mount of theirs is in
#   the table of the check's own (the machine's; under ctest, its run's namespace), and their temporary
#   folders are gone.
# - a passing test of the live player, whose JACK server stops with the player still its client, leaves
#   nothing of that server in /dev/shm (its sockets, its clients' semaphores).
# Then, where the run may mount (root where it may make a mount namespace, or an ordinary user where the
# kernel allows a user namespace; left out, saying so, elsewhere): a test killed (SIGKILL, as ctest's
# timeout does) while its read-only bind mount and its Xvfb are up leaves no mount, no process and no
# folder behind. And a test killed while its JACK and X servers are halted, also while they are deaf to
# SIGTERM, leaves nothing of them in /dev/shm and /tmp. And a test run killed with its whole process
# group (a ctest killed with the tests it runs), once it runs and at the very start of its run (held
# there by strace, where strace is on PATH and may trace), leaves no process and no folder. And, where
# the runs have a mount namespace of their own, a test run killed with its process group while a JACK
# server of it starts and while its player opens its client (each held, by the preload HOLD_JACK_DATABASE,
# just as it has opened JACK's metadata database, whose lock it then holds) leaves nothing of JACK's in
# /dev/shm, and a new run's JACK server starts and plays.
# Usage: watched_display_test.sh TEST_GUI TEST_BROWSER TEST_AAX TEST_HOST ZELVO_TEST_ISOLATED HOLD_JACK_DATABASE
# Without Xvfb, xev or xprop on PATH it skips (exit 77), as the window tests do; under CI (CI=true) it
# fails instead: the README's set-up installs them.
set -uo pipefail
TEST_GUI=$1 TEST_BROWSER=$2 TEST_AAX=$3 TEST_HOST=$4 ISOLATED=$5 HOLD_JACK_DATABASE=${6:-}

for tool in Xvfb xev xprop; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ]; then echo "FAIL: $tool is not on PATH (under CI the check may not skip)"; exit 1; fi
    echo "skipped: $tool is not on PATH"
    exit 77
  fi
done

# Inside the run's folder (ctest starts the check through zelvo-test-isolated), whose watcher removes it
# however the check ends, by SIGKILL too: never left in /tmp with copies of test programs.
WORK=$(mktemp -d "${ZELVO_TEST_RUN:-${TMPDIR:-/tmp}}/isolation-check-XXXXXX")
XVFB_PID='' XEV_PID=''
cleanup() {
  [ -n "$XEV_PID" ] && kill "$XEV_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  chmod -R u+rwx "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits for a condition; the bound only keeps a broken check from hanging.
wait_for() { # SECONDS COMMAND...
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done
}

# Started as a user starts them: in no test run yet.
unset ZELVO_TEST_RUN ZELVO_TEST_SHARED_TMPDIR TEST_TMPDIR XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME \
      XDG_STATE_HOME APPDATA LOCALAPPDATA ZELVO_KEEP_TEST_RUN CI
mkdir -p "$WORK/home" "$WORK/tmp"

# The watched display. Xvfb picks its number by the sockets it can make, and an Xvfb another run starts
# at the same moment can leave this one running on a number nothing reaches: a display the watcher cannot
# open is started again (a few times) before the check gives up and says why.
xvfb_said() { echo "Xvfb said: $(tail -20 "$WORK/xvfb.log")"; }
# Its root window reports every window made or mapped on it, every key, button and motion: it watches
# once a change of a property of the root window reaches it.
watching() { xprop -display "$WATCHED" -root -f ZELVO_WATCH 8s -set ZELVO_WATCH 1 2>"$WORK/xprop" && grep -q PropertyNotify "$WORK/xev"; }
watching_or_gone() { watching || ! kill -0 $XEV_PID 2>/dev/null || ! kill -0 $XVFB_PID 2>/dev/null; }
for attempt in 1 2 3; do
  : >"$WORK/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  # Xvfb writes the number once it takes clients; the bound only keeps a broken check from hanging.
  wait_for 600 eval 'grep -q . "$WORK/display" || ! kill -0 $XVFB_PID 2>/dev/null'
  grep -q . "$WORK/display" || { echo "the watched Xvfb did not start"; xvfb_said; exit 1; }
  # Given to the test runs alone, so that nothing of this check's own carries it.
  WATCHED=":$(head -1 "$WORK/display")"
  xev -display "$WATCHED" -root -event substructure -event keyboard -event mouse -event button -event property >"$WORK/xev" 2>&1 &
  XEV_PID=$!
  wait_for 600 watching_or_gone && watching && break
  if kill -0 $XEV_PID 2>/dev/null; then xev_state="xev runs"; else wait $XEV_PID; xev_state="xev ended with status $?"; XEV_PID=''; fi
  xvfb_state=$(kill -0 $XVFB_PID 2>/dev/null && echo "Xvfb runs" || echo "Xvfb ended")
  [ -n "$XEV_PID" ] && kill "$XEV_PID" 2>/dev/null
  kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XEV_PID='' XVFB_PID=''
  [ $attempt -lt 3 ] && continue
  echo "the watcher of the display did not start (3 displays tried): $xev_state, $xvfb_state"
  echo "xev said: $(head -c 2000 "$WORK/xev")"
  echo "xprop said: $(cat "$WORK/xprop")"
  xvfb_said
  exit 1
done
: >"$WORK/xev"
export HOME="$WORK/home" TMPDIR="$WORK/tmp"
MARK="ZELVO_TEST_RUN=$WORK/tmp/"

# The processes whose environment names the runs' temporary folder (the runs' mark) or the watched
# display (anything started with the inherited DISPLAY), but the watchers.
left_processes() {
  local p
  for p in /proc/[0-9]*; do
    p=${p#/proc/}
    [ "$p" = "$XVFB_PID" ] || [ "$p" = "$XEV_PID" ] || [ "$p" = $$ ] || [ "$p" = "$BASHPID" ] && continue
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qE "^(DISPLAY=$WATCHED\$|$MARK)" && echo "$p"
  done | sort -u
}
no_left_processes() { [ -z "$(left_processes)" ]; }
# The suite's JACK slot locks are shared by all its test processes on purpose (tests/host/JackTestSupport.h).
tmp_empty() { [ -z "$(ls -A "$WORK/tmp" | grep -v '^zelvo-test-jack-')" ]; }
mounts_of_work() { grep -F " $WORK/" /proc/self/mountinfo; }

run() { # BINARY FILTER
  echo "== $(basename "$1") --gtest_filter=$2"
  DISPLAY=$WATCHED ${RUN_BOUND:+timeout -k 10 "$RUN_BOUND"} "$1" --gtest_filter="$2" --gtest_brief=1 >"$WORK/out" 2>&1
  local rc=$?
  tail -5 "$WORK/out"
  [ $rc -eq 0 ] || { cat "$WORK/out"; fail "$(basename "$1") $2 exited $rc"; }
}
run "$TEST_BROWSER" 'BrowserWindowTest.FoldersPresetsQuickSaveAndDetailsAsAUserWould:BrowserPanelFolders.DeletingAFolderLeavesNoButtonOnIt'
run "$TEST_GUI" 'FileSelector.*:DataBrowserWindow*.*'
run "$TEST_AAX" 'EditorWindow.MainMenuOpensAboutPreferencesAndTheMidiMapQuestion:PlayWindow.AKeyOfTheOnScreenKeyboardSoundsAtItsPitchUntilReleased'
PLAY_TEST='Play.ANewPeriodIsFollowedAndAServerThatStopsEndsTheSessionWithItsStateSaved'
run "$TEST_HOST" "$PLAY_TEST"

wait_for 300 no_left_processes || fail "processes of the runs are left: $(for p in $(left_processes); do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
if grep -E "CreateNotify|MapNotify|KeyPress|KeyRelease|ButtonPress|ButtonRelease|MotionNotify" "$WORK/xev" >/dev/null; then
  fail "the watched display $WATCHED was used: $(grep -cE 'Notify|Press|Release' "$WORK/xev") events, the first: $(grep -m3 -E 'Notify|Press|Release' "$WORK/xev" | tr '\n' ' ')"
fi
if [ -n "$(ls -A "$HOME")" ]; then
  fail "the runs wrote into HOME: $(cd "$HOME" && find . -mindepth 1 | head -20 | tr '\n' ' ')"
fi
[ -d "$HOME/.local/share/Trash" ] && fail "DELETE trashed into HOME's Trash: $(ls -R "$HOME/.local/share/Trash" | head -10 | tr '\n' ' ')"
mounts_of_work && fail "mounts of the runs are left in the machine's table"
wait_for 300 tmp_empty || fail "the runs' temporary folders are left: $(ls -A "$WORK/tmp" | grep -v '^zelvo-test-jack-' | tr '\n' ' ')"
# What a JACK server of the runs left in /dev/shm: its sockets and its clients' semaphores. The runs'
# servers take their names from the slots in the check's TMPDIR, whose lock files name them.
jack_of_the_runs_left() {
  local server
  for server in $(cat "$WORK/tmp/zelvo-test-jack-$(id -u)"/slot* 2>/dev/null); do
    ls -A /dev/shm | grep -E "^(jack_sem\.$(id -u)_${server}_|jack_${server}_$(id -u)_)"
  done
}
[ -n "$(cat "$WORK/tmp/zelvo-test-jack-$(id -u)"/slot* 2>/dev/null)" ] || fail "no slot of the runs names its JACK server"
[ -z "$(jack_of_the_runs_left)" ] || fail "the runs' JACK servers left in /dev/shm: $(jack_of_the_runs_left | tr '\n' ' ')"

# A test killed while its bind mount and its X server are up: wherever the kernel lets the runs have a
# mount namespace of their own (the test says so when it skips), tried here as a run makes it: as root a
# mount namespace, as an ordinary user a user namespace with one.
runs_may_mount() {
  if [ "$(id -u)" = 0 ]; then unshare --mount true; else unshare --user --map-root-user --mount true; fi 2>/dev/null
}
# A helper test of TEST_AAX that holds something up until it is killed: started, and waited for until
# it says so with a line that begins with WORD (or ends): true when it said so.
start_victim() { # FILTER WORD
  DISPLAY=$WATCHED "$TEST_AAX" --gtest_also_run_disabled_tests --gtest_filter="$1" >"$WORK/out" 2>&1 &
  victim=$! victim_word=$2
  wait_for 300 victim_said_or_ended && grep -q "^$victim_word " "$WORK/out"
}
victim_said_or_ended() { grep -q "^$victim_word " "$WORK/out" || ! kill -0 "$victim" 2>/dev/null; }
kill_victim() { kill -KILL "$victim" 2>/dev/null; wait "$victim" 2>/dev/null; }
echo "== killed while its mount is up"
if start_victim 'ReadOnlyBindMountHeld.DISABLED_UntilTheTestIsKilled' mounted; then
  mounts_of_work >"$WORK/seen-mounts"
  kill_victim
  [ -s "$WORK/seen-mounts" ] && fail "the bind mount was made in the machine's mount table: $(cat "$WORK/seen-mounts")"
  wait_for 300 no_left_processes || fail "a killed test left processes: $(for p in $(left_processes); do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
  mounts_of_work && fail "a killed test left its mount in the machine's table"
  wait_for 300 tmp_empty || fail "a killed test left its temporary folder: $(ls -A "$WORK/tmp" | grep -v '^zelvo-test-jack-' | tr '\n' ' ')"
  # Whatever is left must at least be removable, as a user would remove it.
  rm -rf "${WORK:?}/tmp/"* || fail "what a killed test left cannot be removed"
elif ! runs_may_mount && grep -q 'no private mount namespace here' "$WORK/out"; then
  echo "left out: $(grep -m1 'no private mount namespace here' "$WORK/out")"
else
  kill_victim
  cat "$WORK/out"
  fail "the read-only bind mount never came up"
fi

# A test killed while its JACK server and its X server stand still (halted, as the tests of a busy
# server make them) with a player and a client of the test's own on them: the servers must still end
# as on a SIGTERM, removing their shared memory, the clients' semaphores and their sockets. So must
# they where the watcher waits no time for their SIGTERM (as on a machine busy enough for any bound),
# and where they are deaf to it (a preloaded library): the watcher kills them, and what they leave must
# still go. Where the runs share the user's /dev/shm, that includes the JACK server's row of the table
# of 8 servers JACK keeps there, which a server that did not end cleanly keeps until a server of its
# name starts again (these servers' names are the check's alone: each row left would be taken from
# every JACK server of the machine for good).
shares_dev_shm=''
for row in halted unwaited deaf; do
  deaf='' waits=''
  case $row in
    halted) echo "== killed while its servers are halted" ;;
    unwaited) echo "== killed while its servers are halted, the watcher waiting no time for their SIGTERM"; waits=0 ;;
    deaf) echo "== killed while its servers are halted and deaf to SIGTERM"; deaf=1 ;;
  esac
  if ZELVO_HALTED_SERVERS_DEAF=$deaf ZELVO_TEST_WATCHER_WAITS=$waits start_victim 'HaltedServersHeld.DISABLED_UntilTheTestIsKilled' halted; then
    [ "$(readlink "/proc/$victim/ns/mnt")" = "$(readlink /proc/self/ns/mnt)" ] && shares_dev_shm=1
    # halted jackd NAME uid UID display :N holder PID
    read -r _ _ server _ uid _ display _ holder < <(grep -m1 '^halted ' "$WORK/out")
    # The server's name is the check's own (its slot folder is in the check's TMPDIR). The display's
    # number is held by the test's holder (ended here) from X servers that would take it over once the
    # server is gone, replacing its socket file; its socket is told by its inode all the same. The
    # server's files are in the test's /dev/shm, which is the run's own where it has a mount namespace.
    jack_left() { ls -A "${1:-/dev/shm}" | grep -E "^(jack_sem\.${uid}_${server}_|jack_${server}_${uid}_)"; }
    x_socket="/tmp/.X11-unix/X${display#:}"
    x_inode=$(stat -c %i "$x_socket" 2>/dev/null)
    x_left() { [ -n "$x_inode" ] && [ "$(stat -c %i "$x_socket" 2>/dev/null)" = "$x_inode" ] && echo "$x_socket"; }
    [ -n "$(jack_left "/proc/$victim/root/dev/shm")" ] || fail "the halted server made nothing in /dev/shm to look for"
    [ -n "$(x_left)" ] || fail "the halted X server has no socket $x_socket to look for"
    kill_victim
    wait_for 300 no_left_processes || fail "a killed test left processes: $(for p in $(left_processes); do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
    # The watcher removes the run's folder last, after what it takes back of the servers.
    wait_for 300 tmp_empty || fail "a killed test left its temporary folder: $(ls -A "$WORK/tmp" | grep -v '^zelvo-test-jack-' | tr '\n' ' ')"
    [ -z "$(jack_left)" ] || fail "a killed test's halted JACK server left in /dev/shm: $(jack_left | tr '\n' ' ')"
    # Its row in JACK's table of servers, which only a later server of its name would take back.
    ! grep -aq -- "$server" /dev/shm/jack-shm-registry 2>/dev/null || fail "a killed test's halted JACK server kept its row in /dev/shm/jack-shm-registry"
    [ -z "$(x_left)" ] || fail "a killed test's halted X server left: $(x_left | tr '\n' ' ')"
    kill "$holder"
  else
    kill_victim
    cat "$WORK/out"
    fail "the test's servers were never halted ($row)"
  fi
done

# A test run killed with its whole process group, as a killed ctest's tests are: once it runs, and at
# the very start of its run, while its watcher is made.
echo "== killed with its process group"
start_group() { # COMMAND...: a process group of its own, whose leader's id is $group
  setsid "$@" >"$WORK/out" 2>&1 </dev/null &
  group=$!
}
group_says_or_ends() { grep -q "$1" "$2" 2>/dev/null || ! kill -0 "$group" 2>/dev/null; }
kill_group() { kill -KILL -- "-$group" 2>/dev/null; wait "$group" 2>/dev/null; }
check_group_left_nothing() { # WHEN
  wait_for 300 no_left_processes || fail "a test run killed with its group $1 left processes: $(for p in $(left_processes); do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
  wait_for 300 tmp_empty || fail "a test run killed with its group $1 left its folder: $(ls -A "$WORK/tmp" | grep -v '^zelvo-test-jack-' | tr '\n' ' ')"
}
start_group "$ISOLATED" sh -c 'echo running; exec sleep 600'
if wait_for 300 group_says_or_ends '^running' "$WORK/out" && grep -q '^running' "$WORK/out"; then
  kill_group
  check_group_left_nothing "once it runs"
else
  kill_group
  fail "the killed run never ran: $(cat "$WORK/out")"
fi
# Held by strace at the watcher's first step out of the group (setsid), stopped there by a SIGSTOP.
if command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null; then
  start_group strace -f -qq -o "$WORK/strace" -e trace=setsid -e inject=setsid:signal=SIGSTOP "$ISOLATED" sh -c 'echo running; exec sleep 600'
  if wait_for 300 group_says_or_ends 'SIGSTOP' "$WORK/strace" && grep -q 'SIGSTOP' "$WORK/strace"; then
    # The watcher is out of the group once its setsid is done, halted there by the hold: let go once
    # the group is killed, it goes on as it would have without the hold, and must end leaving nothing.
    held_watcher=$(grep -m1 'SIGSTOP' "$WORK/strace" | awk '{print $1}')
    kill_group
    kill -CONT "$held_watcher" 2>/dev/null
    check_group_left_nothing "as its watcher leaves the group"
    watcher_ended() { ! kill -0 "$held_watcher" 2>/dev/null; }
    wait_for 300 watcher_ended || fail "the run's watcher, held as it left the group, is left: $(ps -o pid=,stat=,args= -p "$held_watcher")"
  else
    kill_group
    fail "strace never stopped the run's watcher: $(cat "$WORK/out" "$WORK/strace")"
  fi
else
  echo "left out: the kill at the start of a run (no strace on PATH that may trace here)"
fi

# A test run killed with its process group while a process of it holds JACK's metadata database: a JACK
# server of it as it starts, its player as it opens its client. Every JACK server and client of a user
# opens that database in /dev/shm, so a lock a killed process held there would hang every later server
# of the user as it starts; kept in the run's own /dev/shm, it goes with the run.
echo "== killed with its process group while it holds JACK's database"
# JACK's files in a /dev/shm: the servers' registry, the shared memory segments, the semaphores, the
# sockets of servers and clients, and the metadata database.
jack_files() { ls -A "$1" 2>/dev/null | grep -E "^(jack-shm-registry|jack-[0-9]+-[0-9]+|jack_sem\..*|jack_.*_[0-9]+_[0-9]+|jack_db-[0-9]+)\$" | sort; }
jack_files /dev/shm >"$WORK/jack-before"
# The sanitizer's runtime comes first of the preloaded libraries, in a sanitized build.
preload="$(ldd "$TEST_HOST" 2>/dev/null | awk '/libasan\.so/ {print $3; exit}') $HOLD_JACK_DATABASE"
held_moments=0
# A process's state (T: halted) and its parent, from /proc/PID/stat, after its name in parentheses.
stat_after_name() { local s; s=$(cat "/proc/$1/stat" 2>/dev/null) && echo "${s##*) }"; }
halted() { local s; s=$(stat_after_name "$1") && [ "${s%% *}" = T ]; }
parent_of() { local s; s=$(stat_after_name "$1") && s=${s#* } && echo "${s%% *}"; }
held_or_ended() { [ -e "$WORK/held" ] || ! kill -0 "$group" 2>/dev/null; }
# Where the runs share the user's /dev/shm, they have none of their own for the held database to go
# with: left out.
held_list='jackd zelvo-host'
if [ -n "$shares_dev_shm" ]; then
  echo "left out: the runs have no mount namespace of their own here, so their JACK shares the user's /dev/shm"
  held_list=''
fi
for held in $held_list; do
  [ -f "$HOLD_JACK_DATABASE" ] || { fail "no preload that holds a JACK database: '$HOLD_JACK_DATABASE'"; break; }
  rm -f "$WORK/held"
  start_group env LD_PRELOAD="${preload# }" ZELVO_HOLD_JACK_DATABASE_IN=$held ZELVO_HOLD_JACK_DATABASE_SIGNAL="$WORK/held" ZELVO_HOLD_JACK_DATABASE_PARENT=1 \
    DISPLAY=$WATCHED "$TEST_HOST" --gtest_filter="$PLAY_TEST"
  if ! { wait_for 300 held_or_ended && [ -e "$WORK/held" ]; }; then
    kill_group
    fail "$held never opened JACK's database: $(cat "$WORK/out")"
    continue
  fi
  # The process that holds the database, halted: its /dev/shm is the one its run's JACK uses.
  holder=''
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = "$held" ] && tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -q "^ZELVO_HOLD_JACK_DATABASE_SIGNAL=$WORK/held\$" \
      && holder=${p#/proc/} && break
  done
  if [ -z "$holder" ]; then
    kill_group
    fail "no $held holds JACK's database"
    continue
  fi
  # The holder and the test program that started it stand still until they are killed (the test program
  # halted first, by the preload): no bound of that test's ends the holder before this check has looked.
  waiter=$(parent_of "$holder")
  holder_and_waiter_halted() { halted "$holder" && halted "$waiter"; }
  if ! wait_for 600 holder_and_waiter_halted; then
    fail "$held holds JACK's database, but it and the test program that started it do not both stand still: $(ps -o pid=,stat=,args= -p "$holder,$waiter" | tr '\n' ' ')"
    kill -KILL "$holder"
    kill_group
    continue
  fi
  if [ "$(readlink "/proc/$holder/ns/mnt")" = "$(readlink /proc/self/ns/mnt)" ]; then
    kill_group
    echo "left out: the runs have no mount namespace of their own here, so their JACK shares the user's /dev/shm"
    break
  fi
  held_moments=$((held_moments + 1))
  [ -n "$(jack_files "/proc/$holder/root/dev/shm" | grep '^jack_db-')" ] || fail "$held holds no JACK database in its /dev/shm"
  [ "$(stat -L -c %d "/proc/$holder/root/dev/shm")" != "$(stat -L -c %d /dev/shm)" ] ||
    fail "the run's JACK ($held holding its database) uses the check's /dev/shm"
  # The holder is killed with the group: a JACK server is not of it (jackd makes a session of its
  # own), and a process that holds the lock may end in no other way.
  kill -KILL "$holder"
  kill_group
  check_group_left_nothing "while $held held JACK's database"
  jack_files /dev/shm | comm -13 "$WORK/jack-before" - >"$WORK/jack-left"
  [ -s "$WORK/jack-left" ] && fail "a run killed while $held held JACK's database left in /dev/shm: $(tr '\n' ' ' <"$WORK/jack-left")"
done
# A new run: its JACK server starts and its player plays. A held database lock hangs the server's start
# for good; the bound only ends the check then.
[ $held_moments -gt 0 ] && RUN_BOUND=300 run "$TEST_HOST" "$PLAY_TEST"

# Where the runs share the user's /dev/shm, no JACK server of theirs may keep a row of JACK's table of 8
# servers there: the names of the runs' servers here are the check's alone, so no later server would
# take such a row back.
if [ -n "$shares_dev_shm" ]; then
  for slot in "$WORK/tmp/zelvo-test-jack-$(id -u)"/slot*; do
    name=$(head -1 "$slot" 2>/dev/null)
    [ -n "$name" ] && grep -aq -- "$name" /dev/shm/jack-shm-registry 2>/dev/null && fail "JACK's table of servers keeps the row of $name"
  done
fi

if [ $failures -ne 0 ]; then echo "$failures checks failed"; exit 1; fi
echo "the runs kept to themselves"
