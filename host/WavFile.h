#pragma once
// Writes a stereo 32-bit float WAV file with libsndfile, block by block, to an OutputFile: the file
// appears under its name only when commit() succeeds, and a writer destroyed uncommitted leaves no
// temporary behind. A target that cannot seek (a pipe) is given the file in one pass at the end,
// from an anonymous spool file, since the header's sizes are known only then. libsndfile writes through
// our own calls, so a failure is said in the system's words ("cannot write X: No space left on device").
#include <sndfile.h>

#include <cstdio>
#include <string>

#include "host/OutputFile.h"

class WavFile {
public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool open(const std::string& path, int sampleRateHz, std::string* error);
    bool write(const float* left, const float* right, int frames, std::string* error);
    // Writes the header and the rest of the data (OutputFile::complete); the file is not in place yet.
    bool complete(std::string* error);
    // Puts the completed file in place (OutputFile::commit).
    bool commit(std::string* error);
    // The file the WAV data goes to, to be put in place with others (commitTogether).
    OutputFile& file() { return out_; }

    // Where libsndfile's reads and writes go, and the first cause a write failed for (an errno).
    struct Sink {
        int fd = -1;
        int error = 0;
    };

private:
    void abandon();
    std::string failure(int sndfileError) const;

    OutputFile out_;
    Sink sink_;
    std::FILE* spool_ = nullptr;
    SNDFILE* file_ = nullptr;
    float interleaved_[2 * 4096];
};
