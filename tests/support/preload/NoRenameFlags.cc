// Preloaded (LD_PRELOAD) into a process to make its file system answer renameat2 as FUSE and network
// file systems do: any flag (RENAME_NOREPLACE, RENAME_EXCHANGE, RENAME_WHITEOUT) is refused with
// EINVAL, and a plain rename goes through. Lets a test that cannot mount such a file system (an
// ordinary user, no /dev/fuse) check the paths that fall back from those flags.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags) {
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, 0u));
}
