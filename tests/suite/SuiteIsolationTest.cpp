// What the test support promises every test program (support/TestProcess.h), checked where a developer
// runs the suite: the files a test writes stay in its run, a test's mounts work for an ordinary user
// wherever the kernel allows a user namespace (and stay out of the machine's mount table), and the
// window tests find Xvfb as a shell does, skipping without it unless under CI.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Preload.h"
#include "support/TempDir.h"
#include "support/TestMounts.h"
#include "support/TestProcess.h"
#include "support/TlsTestAuthority.h"
#include "support/XServer.h"

extern char** environ;

namespace zelvo::test {
namespace {

namespace fs = std::filesystem;

// A program run to its end with the environment given, its output (both streams) kept.
struct Ran {
    int status = -1;
    std::string output;
    bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};
// folder: the working folder it starts in (a relative argv[0] is found from there); empty, this one's.
Ran runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& folder = {}) {
    static int n = 0;
    const fs::path out = fs::path(::testing::TempDir()) / ("program-output-" + std::to_string(n++));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Ran ran;
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        while (waitpid(pid, &ran.status, 0) < 0 && errno == EINTR) {
        }
    posix_spawn_file_actions_destroy(&actions);
    ran.output = readFile(out);
    return ran;
}

// This process's environment with the named variables replaced (an empty value drops one).
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool changed = false;
        for (const auto& [name, value] : changes) changed = changed || entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!changed) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) env.push_back(name + "=" + value);
    return env;
}

// ---- the files a test writes -----------------------------------------------------------------------

// The test authority's certificate is a file of the run's, however the run ends.
TEST(RunFolder, TheTestAuthorityWritesItsCertificateInTheRunsTmpdir) {
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_TRUE(tmp && *tmp == '/');
    const testsupport::TlsTestAuthority authority;
    EXPECT_EQ(fs::path(authority.caFile()).parent_path(), fs::path(tmp)) << authority.caFile();
    EXPECT_TRUE(fs::exists(authority.caFile()));
    EXPECT_EQ(fs::path(tmp).parent_path(), testRunFolder());
}

// ---- mounts as an ordinary user ---------------------------------------------------------------------

std::string mountTable(pid_t pid) { return readFile("/proc/" + std::to_string(pid) + "/mountinfo"); }

// The read-only bind mount and the full disk that the window tests block writes with: made, wherever the
// kernel lets the run have its mount namespace (root where it may make one, an ordinary user where the
// kernel allows a user namespace), only in the run's namespace; and the process stays the user it was
// (file permissions still hold for it, it holds no capability at rest).
TEST(Mounts, ReadOnlyAndFullDiskWorkForAnOrdinaryUserWhereTheKernelAllowsAUserNamespace) {
    if (const std::string why = privateMountNamespaceRefusal(); !why.empty()) GTEST_SKIP() << "no private mount namespace here (" << why << ")";
    const uid_t user = geteuid();
    TempDir dir;
    const fs::path file = dir / "workspace.db", folder = dir / "Pad";
    writeFile(file, "index");
    fs::create_directories(folder);
    writeFile(folder / "Preset.zvp2", "sound");

    Mounts mounts;
    ASSERT_EQ(mounts.readOnly(file), "");
    EXPECT_LT(::open(file.c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EROFS) << std::strerror(errno);
    writeFile(dir / "other", "new");
    EXPECT_NE(::rename((dir / "other").c_str(), file.c_str()), 0) << "a rename over the bound file was let through";
    ASSERT_EQ(mounts.fullDisk(folder, dir / "aside"), "");
    EXPECT_EQ(readFile(folder / "Preset.zvp2"), "sound");
    errno = 0;
    const int fd = ::open((folder / "New.zvp2").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool written = fd >= 0 && ::write(fd, "sound", 5) == 5;
    EXPECT_FALSE(written) << "a write on the full disk went through";
    if (fd >= 0) ::close(fd);

    // Not in the machine's table (the parent, ctest or a shell, is outside the run's namespace).
    const std::string outside = mountTable(getppid());
    EXPECT_EQ(outside.find(dir.path().string()), std::string::npos) << "the mounts reached the parent's table";
    EXPECT_NE(mountTable(getpid()).find(file.string()), std::string::npos);

    // Still the user, with nothing more.
    EXPECT_EQ(geteuid(), user);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "other").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user) << "a new file does not belong to the user";
    if (user != 0) {
        const std::string status = readFile("/proc/self/status");
        EXPECT_NE(status.find("CapEff:\t0000000000000000"), std::string::npos) << status;
        ::chmod((dir / "other").c_str(), 0444);
        EXPECT_LT(::open((dir / "other").c_str(), O_WRONLY), 0) << "a read-only file took a write: the process is more than the user";
    }

    mounts.undo();
    const int again = ::open(file.c_str(), O_WRONLY);
    EXPECT_GE(again, 0) << std::strerror(errno);
    if (again >= 0) ::close(again);
    EXPECT_EQ(mountTable(getpid()).find(file.string()), std::string::npos);
}

// A run whose mount namespace the kernel or a container refuses (one step of it refused by a preloaded
// stand-in, in each row) goes on in the machine's, and says so on stderr once as it starts, root and
// ordinary user alike: its mount tests skip, and its JACK servers share the user's /dev/shm. A run that
// has all of it says nothing. Where the kernel or a container refuses the namespace itself, every run
// says that, whichever later step the stand-in refuses. The launcher of runs makes the run; its
// program is `true`.
TEST(Mounts, ARunWithNoMountNamespaceOfItsOwnSaysSoOnceOnStandardError) {
    const std::string refusal = privateMountNamespaceRefusal();
    const std::string noNamespace = "no private mount namespace here (", refusedHere = noNamespace + refusal + ")";
    const struct {
        const char* refused;  // the step, or none
        std::string said;     // what its line says, or empty where no line is said
    } rows[] = {
        {"unshare", noNamespace},
        {"private", noNamespace},
        {"shm", refusal.empty() ? "no /dev/shm of its own (" : refusedHere},
        {"", refusal.empty() ? "" : refusedHere},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("refused: ") + (*row.refused ? row.refused : "nothing"));
        const Ran ran = runProgram({ZELVO_TEST_ISOLATED_PROGRAM, "/bin/true"},
                                   environmentWith({{"ZELVO_TEST_RUN", ""},
                                                    {"LD_PRELOAD", preloadAfterSanitizer(ZELVO_NO_PRIVATE_MOUNTS_LIBRARY)},
                                                    {"ZELVO_REFUSE_MOUNT_STEP", row.refused}}));
        EXPECT_TRUE(ran.exitedWith(0)) << ran.output;
        std::vector<std::string> said;
        std::istringstream lines(ran.output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("test run: ", 0) == 0) said.push_back(line);
        if (row.said.empty()) {
            EXPECT_EQ(said.size(), 0u) << ran.output;
            continue;
        }
        ASSERT_EQ(said.size(), 1u) << "not one line of the run's:\n" << ran.output;
        EXPECT_NE(said[0].find(row.said), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("JACK servers share the user's"), std::string::npos) << said[0];
    }
}

// ---- the kinds of run ------------------------------------------------------------------------------

// A sysctl's number, or -1 where the kernel has no such file.
long sysctlNumber(const char* path) {
    std::ifstream in(path);
    long value = -1;
    return in >> value ? value : -1;
}

// The tests that decide how a run falls back, and the launcher of runs' line, in each kind of run the
// suite can make from where it runs (root makes all four): where the kernel or a container refuses the
// run its mount namespace (root that may not mount, an ordinary user the kernel allows no user
// namespace) the run says so once and the mount test skips saying why; elsewhere the run says nothing
// and the mount test runs. No kind made where this run may have no mount namespace has one either.
TEST(RunKinds, TheMountTestsAndTheRunsLineInEachKindOfRun) {
    const bool here = privateMountNamespaceRefusal().empty();
    const bool userNamespaces = here && sysctlNumber("/proc/sys/user/max_user_namespaces") != 0 &&
                                sysctlNumber("/proc/sys/kernel/unprivileged_userns_clone") != 0;
    const struct {
        const char* kind;
        bool mounts;  // whether its runs have their mount namespace
    } rows[] = {{"root", here}, {"root-contained", false}, {"user", userNamespaces}, {"user-no-userns", false}};
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string mountTest = "Mounts.ReadOnlyAndFullDiskWorkForAnOrdinaryUserWhereTheKernelAllowsAUserNamespace";
    const std::vector<std::string> env = environmentWith({{"ZELVO_TEST_RUN", ""}});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        const Ran run = runProgram({ZELVO_TEST_KIND_PROGRAM, row.kind, ZELVO_TEST_ISOLATED_PROGRAM, "/bin/true"}, env);
        if (run.exitedWith(77)) {
            std::printf("left out: %s", run.output.c_str());
            continue;
        }
        EXPECT_TRUE(run.exitedWith(0)) << run.output;
        std::vector<std::string> said;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("test run: ", 0) == 0) said.push_back(line);
        if (row.mounts) {
            EXPECT_EQ(said.size(), 0u) << run.output;
        } else {
            EXPECT_EQ(said.size(), 1u) << run.output;
            EXPECT_NE(run.output.find("test run: no private mount namespace here ("), std::string::npos) << run.output;
        }
        const Ran tests = runProgram({ZELVO_TEST_KIND_PROGRAM, row.kind, self, "--gtest_filter=Mounts.*"}, env);
        EXPECT_TRUE(tests.exitedWith(0)) << tests.output;
        EXPECT_NE(tests.output.find((row.mounts ? "[       OK ] " : "[  SKIPPED ] ") + mountTest), std::string::npos) << tests.output;
        if (!row.mounts) {
            EXPECT_NE(tests.output.find("no private mount namespace here ("), std::string::npos) << tests.output;
        }
    }
}

// ---- Xvfb from PATH ---------------------------------------------------------------------------------

// Started by the table below as a program of its own, with the PATH and CI it sets.
TEST(XvfbFromPath, DISABLED_AWindowTestOnTheDisplay) {
    if (!guitest::XServer::ensure()) GTEST_SKIP() << guitest::XServer::reason();
    Display* d = guitest::XServer::openClient();
    ASSERT_NE(d, nullptr);
    XCloseDisplay(d);
}

// A window test and the suite's isolation check take Xvfb from PATH; without it they skip, and under CI
// they fail.
TEST(XvfbFromPath, WindowTestsAndTheIsolationCheckFindXvfbOnPathAndSkipWithoutIt) {
    const std::string xvfb = programOnPath("Xvfb");
    if (xvfb.empty()) {
        if (underCi()) FAIL() << "Xvfb is not on PATH";
        GTEST_SKIP() << "Xvfb is not on PATH";
    }
    TempDir dir;
    const fs::path standIn = dir / "standin", empty = dir / "empty", mark = dir / "stand-in-ran";
    fs::create_directories(standIn);
    fs::create_directories(empty);
    writeFile(standIn / "Xvfb", "#!/bin/sh\n: > '" + mark.string() + "'\nexec '" + xvfb + "' \"$@\"\n");
    fs::permissions(standIn / "Xvfb", fs::perms::owner_all);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::vector<std::string> windowTest = {self, "--gtest_also_run_disabled_tests",
                                                 "--gtest_filter=XvfbFromPath.DISABLED_AWindowTestOnTheDisplay"};
    const std::vector<std::string> check = {"/bin/bash", ZELVO_WATCHED_DISPLAY_SCRIPT, "/nonexistent", "/nonexistent", "/nonexistent",
                                            "/nonexistent", "/nonexistent"};

    struct Case {
        const char* what;
        std::vector<std::string> argv;
        fs::path path;
        const char* ci;
        int exitCode;
        const char* says;  // in the output
        bool standInRan;
    } cases[] = {
        {"a window test, Xvfb found on PATH", windowTest, standIn, "", 0, "[       OK ]", true},
        {"a window test, no Xvfb on PATH", windowTest, empty, "", 0, "Xvfb is not installed", false},
        {"a window test, no Xvfb on PATH under CI", windowTest, empty, "true", 1, "under CI a window test may not skip", false},
        {"the isolation check, no Xvfb on PATH", check, empty, "", 77, "skipped: Xvfb is not on PATH", false},
        {"the isolation check, no Xvfb on PATH under CI", check, empty, "true", 1, "Xvfb is not on PATH", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(mark);
        const Ran ran = runProgram(c.argv, environmentWith({{"PATH", c.path.string()}, {"CI", c.ci}}));
        EXPECT_TRUE(ran.exitedWith(c.exitCode)) << "status " << ran.status << "\n" << ran.output;
        EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
        EXPECT_EQ(fs::exists(mark), c.standInRan) << ran.output;
    }
}

// ---- the working folder ----------------------------------------------------------------------------

// A test program passes from whatever folder it is started in, named by a path relative to that folder
// (as a newcomer reruns it from where ctest showed it) or by its absolute path: its own folder, the
// folder of the test programs (which a test may cover with a disk of its own), the build folder, the
// repository and a folder outside both.
TEST(WorkingFolder, TestProgramsPassFromAnyFolderByARelativeOrAbsolutePath) {
    const struct {
        const char* program;
        const char* filter;
    } table[] = {
        // The factory library laid over the test programs' folder, found beside the program.
        {ZELVO_TEST_AAX_PROGRAM, "ReadOnlyPresetWindow.*"},
    };
    TempDir outside;
    for (const auto& row : table) {
        const fs::path program = row.program;
        for (const fs::path& folder : {program.parent_path(), program.parent_path().parent_path(),
                                       program.parent_path().parent_path().parent_path(), fs::path(ZELVO_SOURCE_FOLDER),
                                       fs::path(outside.path())}) {
            std::string relative = fs::relative(program, folder).string();
            if (relative.find('/') == std::string::npos) relative = "./" + relative;
            for (const std::string& name : {relative, program.string()}) {
                SCOPED_TRACE("cd " + folder.string() + " && " + name + " --gtest_filter=" + row.filter);
                const Ran ran = runProgram({name, std::string("--gtest_filter=") + row.filter}, environmentWith({}), folder);
                EXPECT_TRUE(ran.exitedWith(0)) << "status " << ran.status << "\n" << ran.output;
                EXPECT_NE(ran.output.find("[  PASSED  ]"), std::string::npos) << ran.output;
            }
        }
    }
}

}  // namespace
}  // namespace zelvo::test
