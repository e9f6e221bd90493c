#pragma once
// Writes a stereo 32-bit float WAV file with libsndfile, block by block. The file appears under
// its name only when complete: it is written to a temporary in the same folder and renamed into
// place by finish(); a writer destroyed unfinished removes the temporary.
#include <sndfile.h>

#include <string>

class WavFile {
public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool open(const std::string& path, int sampleRateHz, std::string* error);
    bool write(const float* left, const float* right, int frames, std::string* error);
    bool finish(std::string* error);

private:
    void abandon();

    SNDFILE* file_ = nullptr;
    std::string path_, temp_;
    float interleaved_[2 * 4096];
};
