#pragma once
// A file the host program writes for the user (the WAV file, a saved state), written the careful way:
// - a regular file, or a name that does not exist yet, is written to a temporary file in the same
//   folder and renamed into place only when complete; a symbolic link to a regular file keeps the
//   link and has the file it points to replaced so;
// - a character device (/dev/null, a terminal), a pipe the program is given open (/dev/fd/N) or
//   standard output, whatever file it is, directly or behind a link, is written directly and never
//   replaced;
// - anything else (a named pipe, a folder, a block device, a socket, a link to nothing) is refused.
// The temporary file (a hidden name beside the target, within a name's limit however long the target's)
// is removed on every failure, when the writer is destroyed unfinished, and, once
// removeTemporariesOnSignals() has run, when the program is interrupted or terminated, whichever
// thread the signal lands on (never a name that holds a user's file at that moment); it is reached
// through its folder's descriptor, so it is removed from wherever that folder was moved meanwhile.
// Every failure reads "cannot write PATH: CAUSE", the cause in the system's words, followed by
// "; the new content of PATH is left in NAME (cannot remove it: CAUSE)" where the temporary could not
// be removed. A file system that keeps no modes (fchmod fails with ENOSYS, EPERM or EOPNOTSUPP) is
// written all the same.
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` for writing by the rules above. False with a message when the target is refused
    // or cannot be opened. `naming`, when given, is told the temporary's path before the file is made
    // there (again for each name tried): a writer that may be ended while a file system holds the
    // open can say what it may leave behind.
    bool open(const std::string& path, std::string* error, const std::function<void(const std::string&)>& naming = nullptr);
    // The descriptor to write to (the temporary file or the target itself); -1 when not open.
    int fd() const { return fd_; }
    // False for a FIFO (and anything else that cannot seek): the data must come in one pass.
    bool seekable() const { return seekable_; }
    // True when the target is replaced through a temporary file.
    bool replaces() const { return !temp_.empty(); }
    const std::string& path() const { return path_; }
    // The name the data goes to, for a writer that takes a name instead of fd(): the temporary file
    // while the target is replaced, else the target itself.
    const std::string& writePath() const { return temp_.empty() ? path_ : temp_; }

    // Writes all bytes. False with a message on failure (the temporary is then removed).
    bool write(const char* bytes, size_t size, std::string* error);
    // Completes the data without putting it in place: a temporary is flushed to the disk and closed
    // (it stays, to be renamed by commit()), a target written in place is closed. False with a message
    // on failure, the temporary removed and the target as it was. A program that writes several files
    // completes every one before it commits any, so that one that fails leaves all as they were.
    bool complete(std::string* error);
    // True when the temporary is still in the folder it was made in, under its name, and that folder
    // is still the one the target's name leads to: renaming it then puts the file where it was asked
    // for. False with a message otherwise (the folder removed, moved away or replaced). Always true
    // for a target written in place.
    bool inPlace(std::string* error) const;
    // Completes the file if that is not done yet, checks it is inPlace(), then renames a temporary
    // into place. False with a message on failure, the temporary removed and the target as it was.
    bool commit(std::string* error);
    // Gives up: the temporary file is removed, a direct target closed. One that cannot be removed is
    // named after *report, when given.
    void abandon(std::string* report = nullptr);

private:
    friend bool commitTogether(const std::vector<OutputFile*>& files, std::string* error, std::vector<std::string>* notes,
                               bool last);
    // Puts a completed temporary in place and keeps the old file reachable (under the temporary's name
    // where the file system exchanges two names, else under a hidden name of its own), so that
    // swapBack() can undo it until finishSwap() drops the old file.
    bool swapIn(std::string* error);
    // Undoes swapIn(). False where it cannot, with "; PATH was replaced all the same (...), its old
    // content is kept in NAME" added to *report.
    bool swapBack(std::string* report);
    // Drops the old file; one that cannot be removed is a line in *notes.
    void finishSwap(std::vector<std::string>* notes);
    bool keepOld(std::string* error);
    std::string inFolder(const std::string& name) const;
    // "." + the target's name, shortened to leave room + "." + kind + number: a name of this file's own.
    std::string hiddenName(const char* kind, unsigned number) const;
    // "the WHICH content of PATH is left in NAME (cannot remove it: CAUSE)".
    std::string leftIn(const char* which, const std::string& name, int error) const;
    void closeFolder();

    enum class Swap {
        None,
        Made,         // no file was at the target's name
        Exchanged,    // the old file is under the temporary's name
        Linked,       // the old file has a second name, oldName_
        MovedAside,   // the old file was renamed to oldName_ (no hard links here)
    };
    Swap swap_ = Swap::None;
    std::string oldName_;   // within folder_

    std::string path_, target_, temp_;
    std::string folder_, tempName_, targetName_;   // the temporary and the target within folder_
    int folderFd_ = -1;                            // the folder both are in, wherever it goes
    dev_t tempDevice_ = 0;
    ino_t tempInode_ = 0;
    int fd_ = -1;
    bool seekable_ = false;
    bool completed_ = false;
};

// Puts several files in place as one: each is completed and checked to be inPlace() before the first
// is renamed, so that one that cannot be put in place leaves every target as it was. A rename that
// fails all the same (a file made immutable, a folder made read-only, a mount point) has the ones
// before it undone: each old file is kept reachable until all are in place, exchanged with its new
// one, or where the file system cannot exchange two names, under a hidden second name in its folder
// (moved there where it has no hard links either). An undo that fails is said after the failure:
// which output was replaced all the same, and where its old content is kept. A signal that ends the
// program, on any thread, while the files are swapped has them all put back before it takes effect:
// it leaves every output as it was, or, once all are in place, all new. False with the first
// failure's message, and the name of every temporary that could not be removed; where such a signal
// came, the message (when it is more than the stop) is said on standard error before the signal takes
// effect. Once all are in place, an old file that cannot be removed is a line in *notes: its name and
// whose content it holds.
// With `last`, the files are the run's last outputs: the notes are said on standard error at once
// (*notes is left empty), and once they are said the run has succeeded: from then to the program's
// end (its report, the plug-in's teardown) a signal that would have ended the program ends it at once
// with status 0 and nothing more written, and a reader of standard output that went away makes a
// write fail (EPIPE) instead of ending the program. A signal that came while the files were swapped
// takes effect after the notes; one that comes while they are said ends the program by the signal.
// [main thread]
bool commitTogether(const std::vector<OutputFile*>& files, std::string* error, std::vector<std::string>* notes,
                    bool last = false);

// True once commitTogether(..., true) has put the run's last outputs in place and said what it left.
bool runSucceeded();

// [after commitTogether(..., true)] Says `line` ("wrote FILE") on `report` (standard output, or standard
// error where an output is standard output), and each note not said yet on standard error. A standard
// output that cannot take the line is said on standard error in one line with `outputs` (their names):
// they are in place, and the run has succeeded all the same.
void sayWritten(std::FILE* report, const std::string& line, const std::vector<std::string>& notes, const std::string& outputs);

// [main thread, once] Has every terminating signal a user or pipeline sends (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ) remove every temporary an OutputFile
// holds at that moment before the program ends as the signal would have ended it; once the run's last
// outputs are in place and what their swaps left is said (commitTogether), such a signal ends the
// program at once with status 0 and nothing more written. Signals the program was started to ignore
// stay ignored.
void removeTemporariesOnSignals();

// [main thread, first thing] A standard stream the program was started without (`>&-`) is held by a
// descriptor that refuses writes: no file the program opens then takes its number, so nothing meant
// for standard output lands in an output file, and writing to it fails as a closed stream does.
void holdClosedStandardStreams();

// Writes `text` to standard output and flushes it. False with "cannot write the standard output:
// CAUSE" when it cannot take it; the first failure is kept, so a later call says it again.
bool writeStandardOutput(const std::string& text, std::string* error);

// True when `path` names the program's standard output: /dev/stdout and its other names, or the same
// file, device or pipe as descriptor 1 (by device and inode). False when standard output is /dev/null.
// A closed standard output is still named by its names, and by links to them.
// Data written there must not be followed by the program's report in the same stream.
bool isStandardOutput(const std::string& path);

// True when both paths name the same existing regular file (after links), compared by device and
// inode: an output that would overwrite an input.
bool sameRegularFile(const std::string& a, const std::string& b);

// True when both paths name one file: the same existing regular file (sameRegularFile), or, where
// neither exists yet, the same absolute path once ".", ".." and the links among its folders are
// resolved ("./n.state" and "n.state"). A file that is written first and read later (the one file
// a play session starts from and saves to) or two outputs that would replace each other.
bool sameFile(const std::string& a, const std::string& b);
