#pragma once
// Writes a stereo 32-bit float WAV file with libsndfile, block by block, to an OutputFile: the file
// appears under its name only when commit() succeeds, and a writer destroyed uncommitted leaves no
// temporary behind. A target that cannot seek (a pipe) is given the file in one pass at the end,
// from an anonymous spool file, since the header's sizes are known only then.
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

private:
    void abandon();

    OutputFile out_;
    std::FILE* spool_ = nullptr;
    SNDFILE* file_ = nullptr;
    float interleaved_[2 * 4096];
};
