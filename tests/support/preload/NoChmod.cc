// Preloaded (LD_PRELOAD) into a process to make its file system answer fchmod as one that keeps no
// modes does (a FAT image through FUSE): it fails with the error ZELVO_NO_CHMOD_ERRNO names (ENOSYS,
// EPERM, EOPNOTSUPP or EIO; ENOSYS without it) and changes nothing. Lets a test check the writes that
// set a file's mode where no such file system can be mounted.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

extern "C" int fchmod(int, mode_t) {
    const char* name = getenv("ZELVO_NO_CHMOD_ERRNO");
    errno = !name || !strcmp(name, "ENOSYS") ? ENOSYS
            : !strcmp(name, "EPERM")         ? EPERM
            : !strcmp(name, "EOPNOTSUPP")    ? EOPNOTSUPP
                                             : EIO;
    return -1;
}
