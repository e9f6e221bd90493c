// SQLite answering "busy" to one read only, as it does while another instance's exclusive transaction
// holds the file: while a BusyOnNthRead lives it is the default VFS, and the Nth shared lock asked for
// on a main database file (counted from arm()) is refused with SQLITE_BUSY, which is what the unix VFS
// answers then. A read transaction asks for that lock once: the schema's first load (at a
// prepare) and every step that begins a statement's run in autocommit. So arm(n) for n = 1, 2, ...
// refuses each statement run of an operation in turn, one at a time, the others going through: the
// run of one folder in a loop of folders, with the next folder's run answered as usual.
//
// [test thread] One at a time; connections opened while it lives must be closed before it goes.
#pragma once

#include <sqlite3.h>

#include <atomic>

namespace zelvo::test {

class BusyOnNthRead {
public:
    BusyOnNthRead() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.zName = "busy-on-nth-read";
        vfs_.pAppData = this;
        vfs_.xOpen = &BusyOnNthRead::open;
        // The base's own calls get the base, never this VFS (whose app data is this object).
        vfs_.iVersion = 2;
        vfs_.xDelete = [](sqlite3_vfs* v, const char* n, int d) { return base(v)->xDelete(base(v), n, d); };
        vfs_.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* o) { return base(v)->xAccess(base(v), n, f, o); };
        vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int s, char* o) {
            return base(v)->xFullPathname(base(v), n, s, o);
        };
        vfs_.xDlOpen = [](sqlite3_vfs* v, const char* n) { return base(v)->xDlOpen(base(v), n); };
        vfs_.xDlError = [](sqlite3_vfs* v, int n, char* o) { base(v)->xDlError(base(v), n, o); };
        vfs_.xDlSym = [](sqlite3_vfs* v, void* h, const char* n) { return base(v)->xDlSym(base(v), h, n); };
        vfs_.xDlClose = [](sqlite3_vfs* v, void* h) { base(v)->xDlClose(base(v), h); };
        vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* o) { return base(v)->xRandomness(base(v), n, o); };
        vfs_.xSleep = [](sqlite3_vfs* v, int us) { return base(v)->xSleep(base(v), us); };
        vfs_.xCurrentTime = [](sqlite3_vfs* v, double* t) { return base(v)->xCurrentTime(base(v), t); };
        vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* o) { return base(v)->xGetLastError(base(v), n, o); };
        vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) { return base(v)->xCurrentTimeInt64(base(v), t); };
        vfs_.xSetSystemCall = nullptr;
        vfs_.xGetSystemCall = nullptr;
        vfs_.xNextSystemCall = nullptr;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~BusyOnNthRead() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    BusyOnNthRead(const BusyOnNthRead&) = delete;
    BusyOnNthRead& operator=(const BusyOnNthRead&) = delete;

    // Counts the shared locks asked for from now on and refuses the nth (0: none).
    void arm(int n) {
        asked_ = 0;
        refuseAt_ = n;
    }
    // Shared locks asked for since arm(), the refused one included.
    int asked() const { return asked_; }

private:
    // Ours first, the base VFS's file right behind it in the same allocation.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        BusyOnNthRead* owner;
        bool mainDatabase;
    };

    static sqlite3_vfs* base(sqlite3_vfs* v) { return static_cast<BusyOnNthRead*>(v->pAppData)->base_; }
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* self = static_cast<BusyOnNthRead*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->base.pMethods = nullptr;
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->owner = self;
        file->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        const int code = self->base_->xOpen(self->base_, name, file->real, flags, outFlags);
        if (file->real->pMethods != nullptr) file->base.pMethods = methods();
        return code;
    }

    static int lock(sqlite3_file* f, int level) {
        auto* file = reinterpret_cast<File*>(f);
        if (file->mainDatabase && level == SQLITE_LOCK_SHARED) {
            BusyOnNthRead& self = *file->owner;
            if (++self.asked_ == self.refuseAt_) return SQLITE_BUSY;
        }
        return file->real->pMethods->xLock(file->real, level);
    }

    // The rest only passes the call on to the base VFS's file.
    static int close(sqlite3_file* f) {
        sqlite3_file* r = real(f);
        const int code = r->pMethods->xClose(r);
        f->pMethods = nullptr;
        return code;
    }
    static int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
    static int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xWrite(real(f), b, n, o);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
    static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int fileSize(sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int characteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    // Version 1 of the file methods: no shared memory (no WAL) and no memory map, which the workspace's
    // rollback journal does not use.
    static const sqlite3_io_methods* methods() {
        static const sqlite3_io_methods table = [] {
            sqlite3_io_methods m{};
            m.iVersion = 1;
            m.xClose = &close;
            m.xRead = &read;
            m.xWrite = &write;
            m.xTruncate = &truncate;
            m.xSync = &sync;
            m.xFileSize = &fileSize;
            m.xLock = &lock;
            m.xUnlock = &unlock;
            m.xCheckReservedLock = &checkReserved;
            m.xFileControl = &control;
            m.xSectorSize = &sectorSize;
            m.xDeviceCharacteristics = &characteristics;
            return m;
        }();
        return &table;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    std::atomic<int> asked_{0};
    std::atomic<int> refuseAt_{0};
};

}  // namespace zelvo::test
