#!/bin/bash
# A test program writes only in its own run folder: copies of the programs whose tests write
# screenshots are run from a folder of their own that they may not write (read-only; root, which
# writes anyway, is caught by the listing), with that folder as the working folder too. Afterwards:
# - the folder holds the copies and nothing else;
# - every test passed (none failed for want of a writable build folder);
# - the screenshots are in the run's folder (kept here with ZELVO_KEEP_TEST_RUN=1), and a picture a
#   program that is no test program draws, named {TMPDIR}/... on zelvo-test-isolated's command line,
#   is there too.
# Without Xvfb on PATH the window tests skip, and so does this check (exit 77); under CI (CI=true) it
# fails instead: the README's set-up installs it.
# Usage: beside_program_test.sh TEST_EDITOR TEST_BROWSER ZELVO_TEST_ISOLATED ZELVO_GUI_DEMO
set -uo pipefail
TEST_EDITOR=$1 TEST_BROWSER=$2 ISOLATED=$3 GUI_DEMO=$4

if ! command -v Xvfb >/dev/null; then
  if [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ]; then echo "FAIL: Xvfb is not on PATH (under CI the check may not skip)"; exit 1; fi
  echo "skipped: Xvfb is not on PATH"
  exit 77
fi

# Inside the run's folder (ctest starts the check through zelvo-test-isolated), whose watcher removes it
# however the check ends, by SIGKILL too: never left in /tmp with copies of test programs.
WORK=$(mktemp -d "${ZELVO_TEST_RUN:-${TMPDIR:-/tmp}}/isolation-check-XXXXXX")
cleanup() {
  chmod -R u+rwx "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Started as a user starts them: in no test run yet; the runs are kept, to find their screenshots.
unset ZELVO_TEST_RUN ZELVO_TEST_SHARED_TMPDIR TEST_TMPDIR
mkdir -p "$WORK/programs" "$WORK/tmp"
cp "$TEST_EDITOR" "$TEST_BROWSER" "$ISOLATED" "$WORK/programs/"
chmod 0555 "$WORK/programs"
export TMPDIR="$WORK/tmp" ZELVO_KEEP_TEST_RUN=1
cd "$WORK/programs" || exit 1
listed() { ls -A "$WORK/programs" | LC_ALL=C sort; }
before=$(listed)

run() { # PROGRAM ARGS...
  echo "== $*"
  "$@" >"$WORK/out" 2>&1
  local rc=$?
  tail -3 "$WORK/out"
  [ $rc -eq 0 ] || { grep -E '^\[  FAILED  \]|Failure|Expected|Which is' "$WORK/out" | head -40; fail "$* exited $rc"; }
}
run ./"$(basename "$TEST_EDITOR")" --gtest_brief=1 \
  --gtest_filter='TopBar.PngForALook:FxPanelPng.*:TextEntryDialog.*:LfoPanel*.*:OscPanel*.*:OscGUI*.*'
run ./"$(basename "$TEST_BROWSER")" --gtest_brief=1 \
  --gtest_filter='BrowserWindowTest.*:BrowserDialogsTest.*:BrowserPanelControls.KeyboardPlaysThroughTheNotesLaidOverItAndHidesThem:AIDialog*.*'
run ./"$(basename "$ISOLATED")" "$GUI_DEMO" --png '{TMPDIR}/gui_demo.png' --scale 1 --theme 0

after=$(listed)
[ "$after" = "$before" ] || fail "files appeared beside the programs: $(LC_ALL=C comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
for shot in top_bar.png panel_chorus_s1.png text_entry_dialog_error.png browser_window_details.png quick_save_panel.png \
            browser_keyboard_scale1_rest.png gui_demo.png; do
  ls "$WORK"/tmp/zelvo-test-run-*/tmp/"$shot" >/dev/null 2>&1 || fail "$shot is not in a run's folder"
done

if [ $failures -ne 0 ]; then echo "$failures checks failed"; exit 1; fi
echo "the programs wrote only in their runs"
