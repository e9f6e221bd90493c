// Preloaded (LD_PRELOAD) into a test program as it starts, to make the kernel refuse one step of the
// mount namespace its run makes, with EPERM, as a container without the privilege or a kernel that
// allows an ordinary user no user namespace does. ZELVO_REFUSE_MOUNT_STEP names the step: "unshare"
// (the namespace itself), "private" (making the mounts private) or "shm" (the tmpfs on /dev/shm). Lets
// a test see how a run that cannot have them falls back, as root and as an ordinary user.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
bool refused(const char* step) {
    const char* name = getenv("ZELVO_REFUSE_MOUNT_STEP");
    return name && !strcmp(name, step);
}
}  // namespace

extern "C" int unshare(int flags) {
    if (refused("unshare")) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_unshare, flags));
}

extern "C" int mount(const char* source, const char* target, const char* type, unsigned long flags, const void* data) {
    const bool makesPrivate = !source && target && !strcmp(target, "/") && (flags & MS_PRIVATE);
    const bool sharedMemory = type && !strcmp(type, "tmpfs") && target && !strcmp(target, "/dev/shm");
    if ((makesPrivate && refused("private")) || (sharedMemory && refused("shm"))) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_mount, source, target, type, flags, data));
}
