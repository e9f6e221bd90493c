// zelvo-test-kind KIND PROGRAM [ARGS...]: runs PROGRAM (with its own test run, made as it starts) in one
// of the kinds of run the suite must pass or skip in, made from where it is started, so that a run on
// one machine tries how the runs of the others fall back:
//   root            root as it is (root only);
//   root-contained  root in a container that holds no privilege to mount: a user namespace of its own
//                   with every uid and gid mapped as it is, which allows no user namespace inside
//                   (user.max_user_namespaces 0), with CAP_SYS_ADMIN in no set and not in the bounding
//                   set; still uid 0 (root only);
//   user            an ordinary user: as root, nobody (65534, no supplementary groups); else the caller,
//                   with user namespaces as the kernel allows;
//   user-no-userns  that ordinary user where the kernel allows no user namespace: one of its own (every
//                   uid mapped, or the caller's alone), whose user.max_user_namespaces is 0, left with
//                   no capability.
// PROGRAM takes this process's place (its signals, its status). A kind that cannot be made from here
// (a root kind for an ordinary user, a kind in a user namespace where none may be made, an ordinary
// kind whose user may not reach PROGRAM) exits 77 saying why; a later step the kernel refuses exits 2
// naming it.
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uid_t kOrdinaryUser = 65534;  // nobody
constexpr gid_t kOrdinaryGroup = 65534;

[[noreturn]] void stop(int status, const std::string& why) {
    std::fprintf(stderr, "zelvo-test-kind: %s\n", why.c_str());
    std::exit(status);
}
[[noreturn]] void refused(const std::string& step) { stop(2, step + ": " + std::strerror(errno)); }

bool writeFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

// Enters a user namespace of its own whose ids are mapped as they are: all of them as root, the caller's
// alone otherwise. A process may not map more than its own ids from inside, so a child left outside
// writes the maps once this process is in; then no user namespace may be made inside it.
void enterUserNamespaceWithoutUserNamespaces() {
    const bool root = ::geteuid() == 0;
    const std::string self = std::to_string(::getpid());
    const std::string uids = root ? "0 0 4294967295\n" : std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    const std::string gids = root ? "0 0 4294967295\n" : std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
    int entered[2];
    if (::pipe2(entered, O_CLOEXEC) != 0) refused("pipe");
    const pid_t mapper = ::fork();
    if (mapper < 0) refused("fork");
    if (mapper == 0) {
        ::close(entered[1]);
        char c;
        ssize_t n;
        while ((n = ::read(entered[0], &c, 1)) < 0 && errno == EINTR) {
        }
        if (n != 1) ::_exit(0);  // no namespace to map
        const std::string proc = "/proc/" + self + "/";
        if (!root && !writeFile(proc + "setgroups", "deny")) refused("cannot deny setgroups in the user namespace");
        if (!writeFile(proc + "uid_map", uids)) refused("cannot map the uids");
        if (!writeFile(proc + "gid_map", gids)) refused("cannot map the gids");
        ::_exit(0);
    }
    ::close(entered[0]);
    const bool in = ::unshare(CLONE_NEWUSER) == 0;
    const int saved = errno;
    if (in && ::write(entered[1], "x", 1) != 1) refused("pipe");
    ::close(entered[1]);
    int status = 0;
    while (::waitpid(mapper, &status, 0) < 0 && errno == EINTR) {
    }
    errno = saved;
    if (!in) stop(77, std::string("no user namespace here: ") + std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) stop(2, "the user namespace's ids were not mapped");
    if (!writeFile("/proc/sys/user/max_user_namespaces", "0\n")) refused("cannot set user.max_user_namespaces to 0 in the user namespace");
}

bool setCapabilities(uint32_t keep) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (auto& d : data) {
        d.effective &= keep;
        d.permitted &= keep;
        d.inheritable &= keep;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Root without the privilege to mount: CAP_SYS_ADMIN out of the bounding set (so that no program run
// gets it back) and out of every set of this process.
void dropSysAdmin() {
    if (::prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0) != 0) refused("cannot drop CAP_SYS_ADMIN from the bounding set");
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) refused("cannot clear the ambient capabilities");
    if (!setCapabilities(~(1u << CAP_SYS_ADMIN))) refused("cannot drop CAP_SYS_ADMIN");
}

// As root, becomes nobody with no supplementary groups (which drops every capability); an ordinary user
// stays as it is, with no capability.
void becomeOrdinaryUser() {
    if (::geteuid() != 0) {
        if (!setCapabilities(0)) refused("cannot drop the capabilities");
        return;
    }
    if (::setgroups(0, nullptr) != 0) refused("cannot drop the supplementary groups");
    if (::setresgid(kOrdinaryGroup, kOrdinaryGroup, kOrdinaryGroup) != 0) refused("cannot become group 65534");
    if (::setresuid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) != 0) refused("cannot become user 65534");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) stop(2, "usage: zelvo-test-kind root|root-contained|user|user-no-userns PROGRAM [ARGS...]");
    const std::string kind = argv[1];
    const bool root = ::geteuid() == 0;
    if ((kind == "root" || kind == "root-contained") && !root) stop(77, "a run as " + kind + " is made by root alone");
    if (kind == "root-contained") {
        enterUserNamespaceWithoutUserNamespaces();
        dropSysAdmin();
    } else if (kind == "user") {
        becomeOrdinaryUser();
    } else if (kind == "user-no-userns") {
        enterUserNamespaceWithoutUserNamespaces();
        becomeOrdinaryUser();
    } else if (kind != "root") {
        stop(2, "no kind of run named '" + kind + "'");
    }
    ::execv(argv[2], argv + 2);
    // A build folder that nobody may enter (under root's home, say) keeps the ordinary kinds out.
    if (errno == EACCES && root && ::geteuid() != 0) stop(77, std::string(argv[2]) + " is out of reach of user 65534");
    stop(127, std::string("cannot run ") + argv[2] + ": " + std::strerror(errno));
}
