#!/usr/bin/env python3
"""Soak the live player: many sessions of 1 to 4 `zelvo-host play` at once on a private JACK server
(dummy driver), with and without the editor (on a private Xvfb), some sharing one state file, MIDI
notes flowing into their inputs from the server's first period, each ended by SIGINT or SIGTERM at a
varied moment (at once, during start-up, right after "playing at", later), beside a few busy loops.

Every crash, hang, unexpected exit and sanitizer report is kept under OUT; one JSON line a player in
OUT/players.jsonl and a summary at the end. Sanitizer logs go to OUT/san/ (the build decides which
sanitizer: build-asan, build-tsan or a plain build, whose crashes leave core files when allowed).

  scripts/play-soak.py --build build-asan --out /tmp/soak-asan --sessions 300 [--busy 3] [--seed N]
"""
import argparse
import ctypes
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def free_display():
    for n in range(140, 400):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise SystemExit("no free X display number")


class Jack:
    """A small client of the script's own (ctypes): connects the MIDI source to every player's input."""

    JackNoStartServer = 1
    JackPortIsOutput = 2

    def __init__(self, name):
        lib = ctypes.CDLL("libjack.so.0")
        lib.jack_client_open.restype = ctypes.c_void_p
        lib.jack_get_ports.restype = ctypes.POINTER(ctypes.c_char_p)
        lib.jack_get_ports.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong]
        lib.jack_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
        lib.jack_port_by_name.restype = ctypes.c_void_p
        lib.jack_port_by_name.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        lib.jack_port_connected_to.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        lib.jack_free.argtypes = [ctypes.c_void_p]
        lib.jack_client_close.argtypes = [ctypes.c_void_p]
        self.lib = lib
        status = ctypes.c_int(0)
        self.client = None
        for _ in range(200):
            self.client = lib.jack_client_open(name.encode(), self.JackNoStartServer, ctypes.byref(status))
            if self.client:
                break
            time.sleep(0.05)
        if not self.client:
            raise SystemExit("cannot open the script's JACK client")
        self.stop = False

    def ports(self, pattern, flags=0):
        p = self.lib.jack_get_ports(self.client, pattern.encode(), None, flags)
        if not p:
            return []
        out = []
        i = 0
        while p[i]:
            out.append(p[i].decode())
            i += 1
        self.lib.jack_free(ctypes.cast(p, ctypes.c_void_p))
        return out

    def keep_connected(self, source_pattern):
        source = None
        while not self.stop:
            if not source:
                found = self.ports(source_pattern, self.JackPortIsOutput)
                source = found[0] if found else None
            if source:
                src = self.lib.jack_port_by_name(self.client, source.encode())
                for dst in self.ports(r"^zelvo[^:]*:midi_in$"):
                    if src and not self.lib.jack_port_connected_to(src, dst.encode()):
                        self.lib.jack_connect(self.client, source.encode(), dst.encode())
            time.sleep(0.01)

    def close(self):
        self.lib.jack_client_close(self.client)


def wait_for_socket(path, proc, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if os.path.exists(path):
            return True
        if proc.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return ""


# Lines a player may say that are not faults.
BENIGN = (
    "does not exist yet; starting from the default sound",
    "waiting for another player to open its JACK client",
    "without waiting more",
    "before a JACK client was open; nothing was played",
    "before playing; nothing was played",
    "/jack_db-",
)


def due_sale_check(home):
    """Makes the plug-in's daily check due again, so that players run its thread (a check once done
    is not due for a day)."""
    for root, _, files in os.walk(home):
        if "zelvo_config.json" in files:
            path = os.path.join(root, "zelvo_config.json")
            try:
                with open(path) as f:
                    config = json.load(f)
                config["sale_check_time"] = 0
                with open(path + ".soak", "w") as f:
                    json.dump(config, f)
                os.rename(path + ".soak", path)
            except (OSError, ValueError):
                pass


def stacks_of(pid):
    try:
        return subprocess.run(["gdb", "-nx", "-batch", "-p", str(pid), "-ex", "thread apply all bt"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120).stdout
    except Exception as e:  # noqa: BLE001
        return f"(no stacks: {e})"


def run_player(args, env, pdir, plan, record, host):
    """Starts one player, ends it by its plan, waits; fills `record`."""
    out_path, err_path = os.path.join(pdir, "stdout"), os.path.join(pdir, "stderr")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        t0 = time.time()
        proc = subprocess.Popen([host, "play"] + args, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env)
    record.update(pid=proc.pid, args=args, plan=plan)
    kind, sig, delay = plan
    sent = None
    played_at = None
    # The moment to signal.
    if kind == "early":
        deadline = t0 + delay
        while time.time() < deadline and proc.poll() is None:
            time.sleep(0.002)
    else:
        deadline = t0 + 60
        while time.time() < deadline and proc.poll() is None:
            if "playing at" in read(out_path):
                played_at = time.time()
                break
            time.sleep(0.002)
        if played_at:
            target = played_at + delay
            while time.time() < target and proc.poll() is None:
                time.sleep(0.002)
    if proc.poll() is None:
        os.kill(proc.pid, sig)
        sent = time.time()
    hung = False
    try:
        proc.wait(timeout=40)
    except subprocess.TimeoutExpired:
        hung = True
        with open(os.path.join(pdir, "stacks.txt"), "w") as f:
            f.write(stacks_of(proc.pid))
        proc.kill()
        proc.wait()
    end = time.time()
    out_text, err_text = read(out_path), read(err_path)
    if played_at is None and "playing at" in out_text:
        played_at = -1
    odd = [line for line in err_text.splitlines() if line and not any(b in line for b in BENIGN)]
    record.update(rc=proc.returncode, hung=hung, played=played_at is not None,
                  saved="saved the state to" in out_text, signal_sent=sent is not None,
                  end_seconds=round(end - (sent or t0), 3), odd=odd)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--sessions", type=int, default=100)
    ap.add_argument("--busy", type=int, default=3)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--period", type=int, default=128)
    ap.add_argument("--max-players", type=int, default=4)
    ap.add_argument("--editor-share", type=float, default=0.4)
    ap.add_argument("--long-share", type=float, default=0.15, help="share of players that play 5 to 40 s")
    ap.add_argument("--sale-check-share", type=float, default=0.5,
                    help="share of sessions before which the daily sale check is made due again")
    opts = ap.parse_args()
    # A script started in the background by a shell without job control inherits SIGINT ignored, and
    # so would the players: a SIGINT before a player installs its handler would then be lost.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)
    rnd = random.Random(opts.seed)
    build = os.path.abspath(opts.build)
    host = os.path.join(build, "host", "zelvo-host")
    out = os.path.abspath(opts.out)
    os.makedirs(os.path.join(out, "san"), exist_ok=True)
    home = os.path.join(out, "home")
    os.makedirs(home, exist_ok=True)
    tag = f"soak{os.getpid()}"

    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), JACK_DEFAULT_SERVER=tag, JACK_NO_AUDIO_RESERVATION="1")
    # Players of this user take turns to open their clients in one folder, with the test suite's.
    turn_dir = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"zelvo-test-jack-{os.getuid()}")
    os.makedirs(turn_dir, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = turn_dir
    san = os.path.join(out, "san")
    env["ASAN_OPTIONS"] = f"log_path={san}/asan:detect_leaks=1:handle_abort=1"
    env["LSAN_OPTIONS"] = f"suppressions={REPO}/tests/lsan.supp:print_suppressions=0"
    env["UBSAN_OPTIONS"] = f"log_path={san}/ubsan:print_stacktrace=1"
    env["TSAN_OPTIONS"] = f"log_path={san}/tsan:suppressions={REPO}/tests/host/tsan.supp:second_deadlock_stack=1"

    helpers = []
    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-nolisten", "tcp", "-screen", "0", "1600x1200x24"],
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(out, "xvfb.log"), "wb"))
    helpers.append(xvfb)
    if not wait_for_socket(f"/tmp/.X11-unix/X{display}", xvfb, 30):
        raise SystemExit("Xvfb did not start")
    env["DISPLAY"] = f":{display}"
    jackd = subprocess.Popen(["jackd", "-n", tag, "--no-realtime", "-t", "4000", "-d", "dummy", "-r", "48000", "-p",
                              str(opts.period)], stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(out, "jackd.log"), "wb"), env=env)
    helpers.append(jackd)
    os.environ["JACK_DEFAULT_SERVER"] = tag
    os.environ["JACK_NO_AUDIO_RESERVATION"] = "1"
    jack = Jack(f"{tag}-connector")
    # A loop of notes, a few each tenth of a second, from the source's first period on.
    seq_args = ["jack_midiseq", f"{tag}-seq", "4800"]
    for k, note in enumerate((60, 64, 67, 72, 48, 55)):
        seq_args += [str(k * 700), str(note), "1500"]
    seq = subprocess.Popen(seq_args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    helpers.append(seq)
    connector = threading.Thread(target=jack.keep_connected, args=(f"^{tag}-seq:",), daemon=True)
    connector.start()
    busy = [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL) for _ in range(opts.busy)]

    shared_state = os.path.join(out, "shared.state")
    records = []
    log = open(os.path.join(out, "players.jsonl"), "a")
    started = time.time()
    try:
        for s in range(opts.sessions):
            if rnd.random() < opts.sale_check_share:
                due_sale_check(home)
            sdir = os.path.join(out, "sessions", f"{s:04d}")
            os.makedirs(sdir, exist_ok=True)
            n = rnd.randint(1, opts.max_players)
            threads = []
            session_records = []
            share = n >= 2 and rnd.random() < 0.6
            for p in range(n):
                pdir = os.path.join(sdir, f"p{p}")
                os.makedirs(pdir, exist_ok=True)
                args = []
                if not (rnd.random() < opts.editor_share):
                    args.append("--no-editor")
                if rnd.random() < 0.5:
                    args.append("--connect")
                if share and p < 2 + (n > 2 and rnd.random() < 0.5):
                    args += ["--state", shared_state, "--save-state", shared_state]
                else:
                    own = os.path.join(pdir, "own.state")
                    args += ["--save-state", own]
                r = rnd.random()
                sig = rnd.choice([signal.SIGINT, signal.SIGTERM])
                if r < 0.15:
                    plan = ("early", sig, rnd.uniform(0.0, 0.3))
                elif r < 0.3:
                    plan = ("early", sig, rnd.uniform(0.3, 2.5))
                elif r < 0.55:
                    plan = ("after-playing", sig, rnd.uniform(0.0, 0.05))
                elif rnd.random() < opts.long_share / 0.45:
                    plan = ("after-playing", sig, rnd.uniform(5, 40))
                else:
                    plan = ("after-playing", sig, rnd.uniform(0.05, 4.0))
                plan = (plan[0], int(plan[1]), round(plan[2], 3))
                rec = {"session": s, "player": p}
                session_records.append(rec)
                t = threading.Thread(target=run_player, args=(args, env, pdir, plan, rec, host))
                threads.append(t)
                t.start()
                time.sleep(rnd.choice([0, 0, rnd.uniform(0, 0.3)]))
            for t in threads:
                t.join()
            for rec in session_records:
                rc, played = rec.get("rc"), rec.get("played")
                # Ended before playing: by its signal's default action (before the player took its
                # signals over, while the plug-in loads) or with one line and status 1; neither loses anything.
                early = not played and (rc == 1 or rc == -rec["plan"][1])
                bad = (rc != 0 and not early) or rec.get("hung") \
                    or (played and "--save-state" in rec.get("args", []) and not rec.get("saved"))
                rec["bad"] = bool(bad)
                # The player's own sanitizer logs (named by its pid): a status the sanitizer gave (66 for
                # ThreadSanitizer's reports) is read beside what it reported.
                rec["san"] = sorted(f for f in os.listdir(san) if f.rsplit(".", 1)[-1] == str(rec.get("pid")))
                log.write(json.dumps(rec) + "\n")
                records.append(rec)
                if bad:
                    print(f"session {s} player {rec['player']}: rc={rec.get('rc')} hung={rec.get('hung')} "
                          f"plan={rec.get('plan')} odd={rec.get('odd')} san={rec.get('san')}", flush=True)
            log.flush()
            if jackd.poll() is not None:
                print("jackd ended", flush=True)
                break
            if (s + 1) % 25 == 0:
                print(f"{s + 1} sessions, {len(records)} players, {time.time() - started:.0f} s; san logs: "
                      f"{len(os.listdir(san))}", flush=True)
    finally:
        jack.stop = True
        connector.join(timeout=2)
        for b in busy:
            b.terminate()
        for b in busy:
            b.wait()
        jack.close()
        for h in reversed(helpers):
            h.terminate()
            try:
                h.wait(timeout=10)
            except subprocess.TimeoutExpired:
                h.kill()
                h.wait()
    summary = {
        "sessions": len({r["session"] for r in records}), "players": len(records),
        "played": sum(1 for r in records if r.get("played")),
        "editor": sum(1 for r in records if "--no-editor" not in r.get("args", [])),
        "shared": sum(1 for r in records if "--state" in r.get("args", [])),
        "crashed": [(r["session"], r["player"], r["rc"]) for r in records if (r.get("rc") or 0) < 0 and not r.get("hung")],
        "hung": [(r["session"], r["player"]) for r in records if r.get("hung")],
        "bad": [(r["session"], r["player"], r.get("rc")) for r in records if r.get("bad")],
        "rcs": sorted({r.get("rc") for r in records}, key=lambda x: (x is None, x)),
        "slowest_end": max((r.get("end_seconds", 0) for r in records if r.get("signal_sent")), default=0),
        "san_logs": sorted(os.listdir(san)),
        "with_san_logs": [(r["session"], r["player"], r.get("rc")) for r in records if r.get("san")],
        "seconds": round(time.time() - started),
        "seed": opts.seed,
    }
    with open(os.path.join(out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    print(json.dumps(summary, indent=1))


if __name__ == "__main__":
    main()
