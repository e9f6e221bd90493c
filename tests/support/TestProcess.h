#pragma once
// What every test program does first, before any thread starts: it gets a world of its own, so that
// nothing a test does reaches the machine's or the user's.
// - One temporary folder for the run (mkdtemp), holding HOME, the XDG data, config, cache, state and
//   runtime folders, TMPDIR and gtest's TempDir(); the user's APPDATA and LOCALAPPDATA are dropped.
// - No way to the user's screen or session: DISPLAY, XAUTHORITY and WAYLAND_DISPLAY are dropped (the
//   window tests start an Xvfb of their own, support/XServer.h) and the session bus is one that is not
//   there, unless the run was started on a private bus for the purpose (ZELVO_REQUIRE_SECRET_SERVICE).
// - A private mount namespace: a mount a test makes is seen by this process and its children only, and
//   goes when they end, however they end. As root, the mount namespace alone. As an ordinary user, where
//   the kernel lets one make a user namespace, one of the run's own that maps the user's uid and gid to
//   themselves (files keep their owners, the process stays the user), with a mount namespace it owns:
//   of the namespace's capabilities the process keeps CAP_SYS_ADMIN alone, and only as permitted, not
//   effective, so file permissions hold for it as for the user; MountPrivilege raises it around a mount
//   call. Programs it starts run with none: they cannot mount (bindfs needs root).
// - A /dev/shm of its own, a tmpfs in that mount namespace, where JACK keeps everything of the run's
//   servers and clients (shared memory, semaphores, sockets, its metadata database): it goes with the
//   run, however the run ends, and the user's own JACK never meets what a killed run left there.
// - A watcher outside the process tree and its process group, waiting for the run to end (even by
//   SIGKILL, of the program or of its whole group): it ends every process still carrying the run's
//   mark (Xvfb, jackd, zenity stand-ins, host programs) and removes the run's folder (kept when
//   ZELVO_KEEP_TEST_RUN=1, to look at its screenshots). The watcher makes the folder once it is out of
//   the group's reach, so that no moment of the start leaves a folder without a watcher. Where the run
//   shares the user's /dev/shm, it also takes back JACK's metadata database that nothing holds any more
//   (removeUnattachedJackDatabaseEnvironment).
// Programs started by a test program inherit all of it; a test program started inside a run (a test
// script's) joins that run instead of making another.
#include <filesystem>
#include <string>

namespace zelvo::test {

// [main, before any thread] Makes the run, or joins the one this process was started in.
void isolateTestProcess();

// The run's folder; empty before isolateTestProcess().
const std::filesystem::path& testRunFolder();

// The temporary folder the run was started with (TMPDIR, else /tmp): only for what the suite's test
// processes deliberately share, such as the lock files that keep them to a few JACK servers at once.
std::string sharedTempFolder();

// Whether the run has a /dev/shm of its own (else JACK's files of its servers are among the user's).
bool hasOwnSharedMemory();

// [the watcher of a run that shares the user's /dev/shm] A process killed while it held the lock of
// JACK's metadata database (/dev/shm/jack_db-UID, which every JACK server and client of the user opens)
// leaves the lock in the database's environment, and every later JACK server of the user hangs as it
// starts. Once no process has the environment's region files open or mapped, they are removed (the
// next JACK server or client makes them anew); while one does, nothing is.
void removeUnattachedJackDatabaseEnvironment();

// Whether mounts made now stay inside this process's own mount namespace.
bool inPrivateMountNamespace();

// Empty where the kernel lets this process make a run's private mount namespace as a run makes it (as
// root a mount namespace whose mounts are private; as an ordinary user a user namespace of its own with
// one), tried in a child that ends with it; else why not, as a run's line on stderr says it.
std::string privateMountNamespaceRefusal();

// Empty when this thread may mount, in the run's private mount namespace, through MountPrivilege; else
// why not, for a skip's message: no private namespace here (the kernel allows no user namespace to an
// ordinary user), or a process that holds no privilege to mount (a program started inside the run).
std::string whyNoPrivateMounts();

// [the thread that mounts] Holds the privilege to mount for its scope: root's own, or, in the run's user
// namespace, CAP_SYS_ADMIN raised for this thread and dropped again at the scope's end.
class MountPrivilege {
public:
    MountPrivilege();
    ~MountPrivilege();
    MountPrivilege(const MountPrivilege&) = delete;
    MountPrivilege& operator=(const MountPrivilege&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
    bool raised_ = false;
};

// A file for a person to look at after the run (a window test's screenshot): its path in the run's
// folder (its TMPDIR, gtest's TempDir()), which ZELVO_KEEP_TEST_RUN=1 keeps. Never beside the test
// program, nor in the working folder: the build folder may not be writable, or be shared by runs.
std::filesystem::path screenshotPath(const std::string& name);

// The program as a shell would find it on PATH; empty when none is there (or PATH is unset).
std::string programOnPath(const std::string& name);

// Whether the run is CI's (CI=true): there a test that lacks what the README's set-up installs
// (Xvfb, the X test extension, localedef, Python 3) fails instead of skipping.
bool underCi();

}  // namespace zelvo::test
