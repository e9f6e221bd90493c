#!/usr/bin/env python3
"""Soak the live player: many sessions of 1 to 4 `zelvo-host play` at once on a private JACK server
(dummy driver), with and without the editor (on a private Xvfb), some sharing one state file, MIDI
notes flowing into their inputs from the server's first period, each ended by SIGINT or SIGTERM at a
varied moment (at once, during start-up, right after "playing at", later), beside a few busy loops.

Every crash, hang, unexpected exit and sanitizer report is kept under OUT; one JSON line a player in
OUT/players.jsonl and a summary at the end. Sanitizer logs go to OUT/san/ (the build decides which
sanitizer: build-asan, build-tsan or a plain build, whose crashes leave core files when allowed; the
sanitizers turn core files off, and an aborting player's stack is in its log instead).

Ends with status 0 only when every player ended as a stop allows (see PLAYER_LINES and judge()); 1
when one aborted, crashed, hung, lost its state (a state is saved once its file is new, replaced while
the player ran by a file that no other player's save accounts for, and `zelvo-host state dump` reads it
back: not when the player says so, nor when an earlier save left the file readable), made a sanitizer report, said a line no player may say, or the
soak itself was cut short (its JACK server ended, Ctrl-C; the last line names the signal); 2 when it
could not start.
Whatever it started (Xvfb, jackd, its MIDI source, busy loops, players) is ended on every way out.

  scripts/play-soak.py --build build-asan --out /tmp/soak-asan --sessions 300 [--busy 3] [--seed N]
"""
import argparse
import atexit
import ctypes
import errno
import json
import os
import random
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


class SetupError(Exception):
    """The soak could not start (no X display, no JACK server): it ends with status 2."""


class Stopped(Exception):
    """The soak was told to stop (SIGTERM, SIGHUP; Ctrl-C is KeyboardInterrupt)."""


def stop_on(signum, _frame):
    raise Stopped(signal.strsignal(signum))


def stop_name(e):
    """The name of the signal that stopped the soak: Stopped carries it; Ctrl-C's KeyboardInterrupt
    carries no text (an exception object is true whatever its text)."""
    return str(e) or signal.strsignal(signal.SIGINT)


class Started:
    """Every process the soak starts, ended on every way out (the finally of main(), and atexit should
    the interpreter leave another way): a halted one is let go on first (SIGCONT), so that its SIGTERM
    is taken and Xvfb and jackd remove their sockets and shared memory; SIGKILL after a bound."""

    def __init__(self):
        self.lock = threading.Lock()
        self.procs = []

    def popen(self, *args, **kwargs):
        with self.lock:
            proc = subprocess.Popen(*args, **kwargs)
            self.procs.append(proc)
        return proc

    def forget(self, proc):
        with self.lock:
            if proc in self.procs:
                self.procs.remove(proc)

    def end(self, procs=None, seconds=10):
        with self.lock:
            procs = list(self.procs if procs is None else procs)
        # The last started first: players and the MIDI source before their server, the server before X.
        for p in reversed(procs):
            if p.poll() is None:
                for sig in (signal.SIGCONT, signal.SIGTERM):
                    try:
                        p.send_signal(sig)
                    except ProcessLookupError:
                        pass
        deadline = time.time() + seconds
        for p in reversed(procs):
            try:
                p.wait(timeout=max(0.1, deadline - time.time()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for p in procs:
            self.forget(p)

    def end_all(self):
        self.end()


def start_xvfb(started, log_path):
    """An Xvfb of the soak's own, on a display number it picks and holds itself (-displayfd): one another
    soak or a user's server holds is never shared. Its display (":N") and process; SetupError when it did
    not start."""
    reader, writer = os.pipe()
    try:
        with open(log_path, "wb") as log:
            # -noreset: a server resets as its last client leaves, and refuses a player that connects meanwhile.
            try:
                xvfb = started.popen(["Xvfb", "-displayfd", str(writer), "-nolisten", "tcp", "-noreset", "-screen", "0",
                                      "1600x1200x24"], stdout=subprocess.DEVNULL, stderr=log, pass_fds=(writer,))
            except OSError as e:
                raise SetupError(f"the soak's X server could not start: {e}") from None
        os.close(writer)
        writer = -1
        # The number comes once the server listens; end of file when it ended first. The bound only keeps
        # a server that neither starts nor ends from holding the soak.
        number = b""
        deadline = time.time() + 60
        while not number.endswith(b"\n") and time.time() < deadline:
            ready, _, _ = select.select([reader], [], [], max(0.0, deadline - time.time()))
            chunk = os.read(reader, 16) if ready else b""
            if not chunk:
                break
            number += chunk
    finally:
        os.close(reader)
        if writer >= 0:
            os.close(writer)
    if number.strip().isdigit():
        return f":{int(number)}", xvfb
    try:
        how = f"Xvfb ended with status {xvfb.wait(timeout=10)}"
    except subprocess.TimeoutExpired:
        how = "Xvfb named no display within 60 s"
    # The cause is the line after "Fatal server error:" ("(EE) Server is already active for display 1").
    said = read(log_path).splitlines()
    fatal = [said[k + 1] for k in range(len(said) - 1) if said[k].startswith("Fatal server error")]
    cause = fatal[0].replace("(EE)", "").strip() if fatal else ""
    raise SetupError(f"the soak's X server could not start: {how}" + (f" ({cause})" if cause else "") + f"; see {log_path}")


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
        # libjack's own lines (each failed open while the server starts) would bury the soak's.
        self.quiet = ctypes.CFUNCTYPE(None, ctypes.c_char_p)(lambda _msg: None)
        lib.jack_set_error_function(self.quiet)
        lib.jack_set_info_function(self.quiet)
        self.lib = lib
        status = ctypes.c_int(0)
        self.client = None
        for _ in range(200):
            self.client = lib.jack_client_open(name.encode(), self.JackNoStartServer, ctypes.byref(status))
            if self.client:
                break
            time.sleep(0.05)
        if not self.client:
            raise SetupError(f"cannot open the script's JACK client {name} (status 0x{status.value:x})")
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


class SaveWatch:
    """Counts the files that take a state file's name (a new file made there, or one renamed onto it:
    a save, which writes a temporary and renames it into place), through inotify on the folders of the
    players' state files. Each new file and each mark is a moment, numbered in one sequence: mark()
    first reads every new file the kernel has queued, so that the new files between a mark taken before
    a player started and one taken after it ended are those of its session, whichever thread reads
    them, and the marks tell the order in which players ended."""

    IN_MOVED_TO = 0x80
    IN_CREATE = 0x100
    IN_Q_OVERFLOW = 0x4000
    EVENT = struct.Struct("iIII")

    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise SetupError(f"cannot watch the state files (inotify): {os.strerror(ctypes.get_errno())}")
        self.lock = threading.Lock()
        self.folders = {}   # watch descriptor: folder
        self.moment = 0
        self.new_files = {}   # path: the moments of the new files that took it
        self.overflowed = False

    def watch(self, folder):
        wd = self.libc.inotify_add_watch(self.fd, os.fsencode(folder), self.IN_MOVED_TO | self.IN_CREATE)
        if wd < 0:
            raise SetupError(f"cannot watch {folder} (inotify): {os.strerror(ctypes.get_errno())}")
        with self.lock:
            self.folders[wd] = folder

    def mark(self):
        with self.lock:
            while True:
                try:
                    data = os.read(self.fd, 1 << 16)
                except OSError as e:
                    if e.errno == errno.EAGAIN:
                        break
                    raise
                at = 0
                while at < len(data):
                    wd, mask, _cookie, size = self.EVENT.unpack_from(data, at)
                    name = data[at + self.EVENT.size:at + self.EVENT.size + size].rstrip(b"\0")
                    at += self.EVENT.size + size
                    if mask & self.IN_Q_OVERFLOW:
                        self.overflowed = True
                    elif mask & (self.IN_MOVED_TO | self.IN_CREATE) and wd in self.folders and name:
                        self.moment += 1
                        path = os.path.join(self.folders[wd], os.fsdecode(name))
                        self.new_files.setdefault(path, []).append(self.moment)
            self.moment += 1
            return self.moment

    def prove_saves(self, records):
        """Sets each record's "new_file": True where a new file took its state file's name during its
        session and no other record that said it saved there needs that file for its own save; False
        where none is left for it; None where the count was lost (the kernel's queue overflowed).
        Records that share a file are matched to its new files as intervals to points: by the end of
        their session, each to the earliest new file of its session not yet taken, which proves as many
        saves as any matching can."""
        self.mark()
        by_file = {}
        for rec in records:
            if rec.get("saved") and "marks" in rec:
                by_file.setdefault(rec["save_state"], []).append(rec)
        for path, claims in by_file.items():
            taken = set()
            for rec in sorted(claims, key=lambda r: r["marks"][1]):
                begin, end = rec["marks"]
                new = [n for n in self.new_files.get(path, []) if begin < n <= end and n not in taken]
                if self.overflowed:
                    rec["new_file"] = None
                elif new:
                    taken.add(new[0])
                    rec["new_file"] = True
                else:
                    rec["new_file"] = False
                rec["sharing"] = len(claims)
        # The next session watches its own folders.
        with self.lock:
            for wd in self.folders:
                self.libc.inotify_rm_watch(self.fd, wd)
            self.folders.clear()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return ""


# Every line a player may write on stderr in this soak without a fault, and when: the player's own
# lines (host/PlayCommand.cpp, host/SessionWatch.cpp; the README's "How `play` works") and what JACK's
# database library writes there by itself. Any other line marks the player bad. {sig} is the name of the signal the
# soak sent (strsignal: "Interrupt", "Terminated"); every player of the soak saves a state, so its
# early ends say "nothing was played or saved". When:
#   any          at any end;
#   early        a stop before "playing at": the player ends with status 1 and this one line;
#   played       after "playing at", the state saved: a bound of the session's end that a loaded
#                machine may reach (the window given up, a close left to its server), status unchanged;
#   server-gone  only once the soak's own jackd has ended (itself a fault of the soak).
# Lines the player says only when its servers misbehave in ways the soak never makes them (halted,
# refusing clients: "did not answer the client's ... within 30 s", "refused a new client") are not
# here: in the soak they are faults.
PLAYER_LINES = (
    ("any", r"zelvo-host: .+ does not exist yet; starting from the default sound, saved there at the end"),
    ("any", r"zelvo-host: waiting for another player to open its JACK client \(it holds .+\); Ctrl-C stops"),
    ("any", r"zelvo-host: .+ was held for \d+ s; opening the JACK client without waiting more"),
    ("early", r"zelvo-host: stopped by {sig} before a JACK client was open; nothing was played or saved"),
    ("early", r"zelvo-host: stopped by {sig} before playing; nothing was played or saved"),
    ("played", r"zelvo-host: the editor's X server did not answer after the stop; its window was given up"),
    ("played", r"zelvo-host: the editor's window did not close within \d+ s \(its X server does not answer\); "
               r"leaving it to the X server"),
    ("played", r"zelvo-host: the JACK client did not close within \d+ s; leaving it to the server"),
    ("server-gone", r"zelvo-host: the JACK server shut down before playing; nothing was played or saved"),
    ("server-gone", r"zelvo-host: the JACK server shut down"),
    ("server-gone", r"zelvo-host: the editor's X server did not answer after the JACK server shut down; its window was given up"),
    # JACK's metadata database, opened while another server of the user removes its files.
    ("any", r".*/jack_db-.*"),
    ("any", r"BDB\d{4} .*"),
)


def line_kind(line, sig_name):
    """The PLAYER_LINES kind of a stderr line, or None for a line no player may say."""
    for kind, pattern in PLAYER_LINES:
        if re.fullmatch(pattern.replace("{sig}", re.escape(sig_name)), line):
            return kind
    return None


def judge(rec, server_gone):
    """The faults of one ended player (empty when it ended as a stop allows): each a short text."""
    faults = []
    if rec.get("error"):
        return [f"the soak could not run it: {rec['error']}"]
    rc, played, sent = rec.get("rc"), rec.get("played"), rec.get("signal_sent")
    sig = rec["plan"][1]
    kinds = [line_kind(line, signal.strsignal(sig)) for line in rec.get("err", [])]
    for line, kind in zip(rec.get("err", []), kinds):
        if kind is None or (kind == "server-gone" and not server_gone) or (kind == "early" and played):
            faults.append(f"unexpected line: {line}")
        elif kind == "played" and not played:
            faults.append(f"a line of a session that played, but it did not play: {line}")
    if rec.get("hung"):
        faults.append("hung (stacks.txt)")
    elif rc is not None and rc < 0:
        # Before the player takes its signals over (while the plug-in loads) the soak's signal ends it
        # by its default action: nothing was played, nothing is lost.
        if not (not played and sent and rc == -sig):
            faults.append(f"crashed: {signal.Signals(-rc).name}")
    elif rc == 1 and not played:
        if not sent or not any(k in ("early", "server-gone") for k in kinds):
            faults.append("ended with status 1 before playing without the line of a stop")
    elif rc == 0 and not played:
        faults.append("ended with status 0 without playing")
    elif rc == 0 and not sent:
        faults.append("ended by itself, with no stop sent")
    elif rc != 0:
        faults.append(f"ended with status {rc}" + (" after playing" if played else ""))
    if played and not rec.get("saved"):
        faults.append("state not saved")
    elif played:
        # Said saved: the file must hold a state, and be new.
        if rec.get("state_unreadable"):
            faults.append(f"state not saved: {rec['state_unreadable']}")
        if rec.get("new_file") is None:
            faults.append("state not saved: the soak lost count of the new state files (its inotify queue overflowed)")
        elif not rec["new_file"]:
            others = rec.get("sharing", 1) - 1
            faults.append(f"state not saved: it said so, but {rec['save_state']} was not replaced by a new file while it ran"
                          + (f" (beside the saves of the {others} other player(s) of its session that said they saved there)"
                             if others else ""))
    if rec.get("san"):
        faults.append(f"sanitizer report: {', '.join(rec['san'])}")
    return faults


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


def run_player(args, env, pdir, plan, record, host, started, saves):
    """Starts one player, ends it by its plan, waits; fills `record` (`error` when it could not)."""
    try:
        play(args, env, pdir, plan, record, host, started, saves)
    except Exception as e:  # noqa: BLE001 (any failure here is the soak's, and is counted)
        record["error"] = f"{type(e).__name__}: {e}"


def play(args, env, pdir, plan, record, host, started, saves):
    out_path, err_path = os.path.join(pdir, "stdout"), os.path.join(pdir, "stderr")
    save_state = args[args.index("--save-state") + 1]
    saves.watch(os.path.dirname(save_state))
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        begin = saves.mark()
        t0 = time.time()
        proc = started.popen([host, "play"] + args, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env)
    record.update(pid=proc.pid)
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
    started.forget(proc)
    end = time.time()
    # Every rename and creation of the player's is queued before its end is seen.
    record.update(save_state=save_state, marks=(begin, saves.mark()))
    out_text, err_text = read(out_path), read(err_path)
    if played_at is None and "playing at" in out_text:
        played_at = -1
    saved = "saved the state to" in out_text
    record.update(rc=proc.returncode, hung=hung, played=played_at is not None, saved=saved,
                  signal_sent=sent is not None, end_seconds=round(end - (sent or t0), 3),
                  err=[line for line in err_text.splitlines() if line])
    if saved:
        record["state_unreadable"] = unreadable_state(host, env, save_state)


def unreadable_state(host, env, path):
    """Why the host cannot read the state file back (its own words), or None when it can: a player's
    "saved the state to" line is no proof that the file holds a state."""
    try:
        dump = subprocess.run([host, "state", "dump", path], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", timeout=120)
    except subprocess.TimeoutExpired:
        return f"zelvo-host state dump {path} did not end within 120 s"
    if dump.returncode == 0:
        return None
    said = " ".join(line for line in dump.stderr.splitlines() if line) or "nothing said"
    return f"zelvo-host state dump {path} ended with status {dump.returncode}: {said}"


def sanitizer_of(build):
    """"tsan", "asan" or "" for a plain build, from the build folder's CMake cache."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            cache = f.read()
    except OSError:
        return ""
    if re.search(r"^ZELVO_TSAN:BOOL=(ON|1|TRUE)$", cache, re.M | re.I):
        return "tsan"
    if re.search(r"^ZELVO_SANITIZE:BOOL=(ON|1|TRUE)$", cache, re.M | re.I):
        return "asan"
    return ""


def core_note(sanitizer, san):
    """Where a player's abort leaves its stack, for the summary."""
    if sanitizer == "tsan":
        return (f"ThreadSanitizer build: core files are off (ThreadSanitizer turns them off); handle_abort=1 "
                f"prints an aborting player's stack into {san}/tsan.PID instead")
    if sanitizer == "asan":
        return (f"AddressSanitizer build: core files are off (AddressSanitizer turns them off); handle_abort=1 "
                f"prints an aborting player's stack into {san}/asan.PID instead")
    soft, _ = resource.getrlimit(resource.RLIMIT_CORE)
    try:
        with open("/proc/sys/kernel/core_pattern") as f:
            pattern = f.read().strip()
    except OSError:
        pattern = "?"
    if soft == 0:
        return "plain build: core files are off (ulimit -c is 0); 'ulimit -c unlimited' before the soak keeps them"
    return f"plain build: a crashing player leaves a core file as the kernel's core_pattern says: {pattern}"


CLONE_NEWNS = 0x00020000
CLONE_NEWUSER = 0x10000000
MS_NOSUID, MS_NODEV, MS_REC, MS_PRIVATE = 0x2, 0x4, 0x4000, 0x40000


def own_shared_memory():
    """JACK keeps everything of a server and its clients in /dev/shm: shared memory, semaphores, sockets
    and the metadata database jack_db-UID that every JACK server and client of the user opens, and that a
    server removes as it ends cleanly (the properties the user's own clients set go with it). The soak's
    server, players and connector keep theirs in a /dev/shm of the soak's own, a tmpfs in a mount
    namespace of its own (for an ordinary user in a user namespace of its own, where the uid and gid are
    mapped to themselves), which goes with the soak's last process. Called before any thread starts (the
    kernel makes no user namespace for a process with threads). Empty, or why not: the kernel allows this
    user no user namespace, or a container no mount namespace; the soak then shares the user's /dev/shm."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong, ctypes.c_char_p]

    def failed(what):
        return f"{what}: {os.strerror(ctypes.get_errno())}"

    uid, gid = os.geteuid(), os.getegid()
    if libc.unshare(CLONE_NEWNS if uid == 0 else CLONE_NEWUSER | CLONE_NEWNS) != 0:
        return failed("no mount namespace" if uid == 0 else "no user namespace")
    if uid != 0:
        # In the namespace with no map, the soak's files would belong to nobody: no way back from there.
        try:
            for name, text in (("setgroups", "deny"), ("uid_map", f"{uid} {uid} 1\n"), ("gid_map", f"{gid} {gid} 1\n")):
                with open(f"/proc/self/{name}", "w") as f:
                    f.write(text)
        except OSError as e:
            raise SetupError(f"cannot map the user in the soak's user namespace: {e}") from None
    why = ""
    if libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        why = failed("the mounts cannot be made private")
    elif libc.mount(b"tmpfs", b"/dev/shm", b"tmpfs", MS_NOSUID | MS_NODEV, b"mode=1777") != 0:
        why = failed("no tmpfs on /dev/shm")
    # The soak keeps none of the user namespace's privileges: every file is reached as the user reaches it.
    header = (ctypes.c_uint32 * 2)(0x20080522, 0)   # _LINUX_CAPABILITY_VERSION_3, this process
    if uid != 0 and libc.capset(header, (ctypes.c_uint32 * 6)()) != 0:
        raise SetupError(failed("cannot drop the user namespace's privileges"))
    return why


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
    try:
        why = own_shared_memory()
    except SetupError as e:
        print(f"play-soak: {e}", file=sys.stderr, flush=True)
        return 2
    if why:
        print(f"play-soak: no /dev/shm of its own ({why}); its JACK server shares yours, and its clean end removes "
              f"your /dev/shm/jack_db-{os.getuid()}", file=sys.stderr, flush=True)
    # A script started in the background by a shell without job control inherits SIGINT ignored, and
    # so would the players: a SIGINT before a player installs its handler would then be lost.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)
    # A stop of the soak itself ends what it started, as Ctrl-C does.
    signal.signal(signal.SIGTERM, stop_on)
    signal.signal(signal.SIGHUP, stop_on)
    started = Started()
    atexit.register(started.end_all)
    try:
        return soak(opts, started)
    except SetupError as e:
        print(f"play-soak: {e}", file=sys.stderr, flush=True)
        return 2
    except (KeyboardInterrupt, Stopped) as e:
        print(f"play-soak: stopped ({stop_name(e)}) while starting; ending what it started", file=sys.stderr, flush=True)
        return 1
    finally:
        started.end_all()


def soak(opts, started):
    rnd = random.Random(opts.seed)
    build = os.path.abspath(opts.build)
    host = os.path.join(build, "host", "zelvo-host")
    if not os.access(host, os.X_OK):
        raise SetupError(f"{host} is not built")
    sanitizer = sanitizer_of(build)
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
    # ThreadSanitizer turns core files off: an abort (std::terminate) is seen by its stack in the log.
    env["TSAN_OPTIONS"] = (f"log_path={san}/tsan:suppressions={REPO}/tests/host/tsan.supp:second_deadlock_stack=1:"
                           "handle_abort=1")
    notes = [core_note(sanitizer, san)]
    print(notes[0], flush=True)

    env["DISPLAY"], xvfb = start_xvfb(started, os.path.join(out, "xvfb.log"))
    print(f"play-soak: its X server is {env['DISPLAY']}", flush=True)
    jackd = started.popen(["jackd", "-n", tag, "--no-realtime", "-t", "4000", "-d", "dummy", "-r", "48000", "-p",
                           str(opts.period)], stdout=subprocess.DEVNULL,
                          stderr=open(os.path.join(out, "jackd.log"), "wb"), env=env)
    os.environ["JACK_DEFAULT_SERVER"] = tag
    os.environ["JACK_NO_AUDIO_RESERVATION"] = "1"
    jack = Jack(f"{tag}-connector")
    saves = SaveWatch()
    connector = None
    records = []
    aborted = None
    started_at = time.time()
    log = open(os.path.join(out, "players.jsonl"), "a")
    try:
        # A loop of notes, a few each tenth of a second, from the source's first period on.
        seq_args = ["jack_midiseq", f"{tag}-seq", "4800"]
        for k, note in enumerate((60, 64, 67, 72, 48, 55)):
            seq_args += [str(k * 700), str(note), "1500"]
        started.popen(seq_args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        connector = threading.Thread(target=jack.keep_connected, args=(f"^{tag}-seq:",), daemon=True)
        connector.start()
        for _ in range(opts.busy):
            started.popen(["yes"], stdout=subprocess.DEVNULL)

        shared_state = os.path.join(out, "shared.state")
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
                # Counted whatever becomes of it.
                rec = {"session": s, "player": p, "args": args, "plan": plan}
                session_records.append(rec)
                records.append(rec)
                t = threading.Thread(target=run_player, args=(args, env, pdir, plan, rec, host, started, saves),
                                     daemon=True)
                threads.append(t)
                t.start()
                time.sleep(rnd.choice([0, 0, rnd.uniform(0, 0.3)]))
            for t in threads:
                t.join()
            server_gone = jackd.poll() is not None
            saves.prove_saves(session_records)
            for rec in session_records:
                # The player's own sanitizer logs (named by its pid): a status the sanitizer gave (66 for
                # ThreadSanitizer's reports) is read beside what it reported.
                rec["san"] = sorted(f for f in os.listdir(san) if f.rsplit(".", 1)[-1] == str(rec.get("pid")))
                rec["faults"] = judge(rec, server_gone)
                rec["bad"] = bool(rec["faults"])
                log.write(json.dumps(rec) + "\n")
                if rec["bad"]:
                    print(f"session {s} player {rec['player']}: rc={rec.get('rc')} plan={rec['plan']}: "
                          f"{'; '.join(rec['faults'])}", flush=True)
            log.flush()
            if server_gone:
                aborted = "the soak's jackd ended"
                print(aborted, flush=True)
                break
            if (s + 1) % 25 == 0:
                print(f"{s + 1} sessions, {len(records)} players, {time.time() - started_at:.0f} s; san logs: "
                      f"{len(os.listdir(san))}", flush=True)
    except (KeyboardInterrupt, Stopped) as e:
        aborted = f"stopped ({stop_name(e)})"
        print(f"play-soak: {aborted}; ending what it started", file=sys.stderr, flush=True)
    finally:
        jack.stop = True
        if connector:
            connector.join(timeout=2)
        # Players (a stop of the soak leaves some running), the MIDI source and the busy loops first;
        # the script's own client closes before its server goes, bounded: a close can wait forever
        # inside libjack on a server that went.
        started.end([p for p in started.procs if p not in (jackd, xvfb)])
        closer = threading.Thread(target=jack.close, daemon=True)
        closer.start()
        closer.join(timeout=5)
        started.end()
        log.close()
    for rec in records:
        # Players that a stop of the soak cut short were not judged (the soak's status says it was cut short).
        if "faults" not in rec:
            rec.update(faults=[] if aborted else ["never judged"], cut_short=bool(aborted))
            rec["bad"] = bool(rec["faults"])
    crashed = [r for r in records if (r.get("rc") or 0) < 0 and not r.get("hung")
               and any(f.startswith("crashed") for f in r["faults"])]
    summary = {
        "sessions": len({r["session"] for r in records}), "players": len(records),
        "played": sum(1 for r in records if r.get("played")),
        "editor": sum(1 for r in records if "--no-editor" not in r.get("args", [])),
        "shared": sum(1 for r in records if "--state" in r.get("args", [])),
        "crashed": [(r["session"], r["player"], r["rc"]) for r in crashed],
        "aborted_by_sigabrt": [(r["session"], r["player"]) for r in records if r.get("rc") == -signal.SIGABRT],
        "hung": [(r["session"], r["player"]) for r in records if r.get("hung")],
        "state_lost": [(r["session"], r["player"]) for r in records if any(f.startswith("state not saved") for f in r["faults"])],
        "unexpected_lines": [(r["session"], r["player"], f[len("unexpected line: "):]) for r in records
                             for f in r["faults"] if f.startswith("unexpected line: ")],
        "not_run": [(r["session"], r["player"], r["error"]) for r in records if r.get("error")],
        "cut_short": [(r["session"], r["player"]) for r in records if r.get("cut_short")],
        "bad": [(r["session"], r["player"], r.get("rc"), r["faults"]) for r in records if r["bad"]],
        "rcs": sorted({r.get("rc") for r in records}, key=lambda x: (x is None, x)),
        "slowest_end": max((r.get("end_seconds", 0) for r in records if r.get("signal_sent")), default=0),
        "san_logs": sorted(os.listdir(san)),
        "with_san_logs": [(r["session"], r["player"], r.get("rc")) for r in records if r.get("san")],
        "seconds": round(time.time() - started_at),
        "seed": opts.seed,
        "sanitizer": sanitizer or "none",
        "aborted": aborted,
        "notes": notes,
    }
    with open(os.path.join(out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    print(json.dumps(summary, indent=1))
    bad = sum(1 for r in records if r["bad"])
    judged = sum(1 for r in records if not r.get("cut_short"))
    verdict = f"{bad} of {judged} players bad" if bad else f"all {judged} players ended as a stop allows"
    print(f"play-soak: {verdict}" + (f"; the soak was cut short: {aborted}" if aborted else ""), flush=True)
    return 1 if bad or aborted else 0


if __name__ == "__main__":
    sys.exit(main())
