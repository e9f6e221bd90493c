#include "host/WavFile.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

WavFile::~WavFile() { abandon(); }

bool WavFile::open(const std::string& path, int sampleRateHz, std::string* error) {
    abandon();
    SF_INFO info{};
    info.samplerate = sampleRateHz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    path_ = path;
    temp_ = path + ".tmp" + std::to_string(::getpid());
    file_ = sf_open(temp_.c_str(), SFM_WRITE, &info);
    if (!file_) return *error = "cannot write " + path + ": " + sf_strerror(nullptr), false;
    // The peak chunk carries the time of writing: without it the same render is the same file.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

bool WavFile::write(const float* left, const float* right, int frames, std::string* error) {
    if (!file_) return *error = "no open output file", false;
    for (int start = 0; start < frames; start += 4096) {
        const int n = std::min(4096, frames - start);
        for (int i = 0; i < n; ++i) interleaved_[2 * i] = left[start + i], interleaved_[2 * i + 1] = right[start + i];
        if (sf_writef_float(file_, interleaved_, n) != n) {
            *error = "cannot write " + path_ + ": " + sf_strerror(file_);
            abandon();
            return false;
        }
    }
    return true;
}

bool WavFile::finish(std::string* error) {
    if (!file_) return *error = "no open output file", false;
    int closed = sf_close(file_);
    file_ = nullptr;
    std::error_code ec;
    if (closed == 0) std::filesystem::rename(temp_, path_, ec);
    if (closed != 0 || ec) {
        *error = "cannot finish " + path_ + (ec ? ": " + ec.message() : std::string());
        std::filesystem::remove(temp_, ec);
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void WavFile::abandon() {
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (!temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
        temp_.clear();
    }
}
