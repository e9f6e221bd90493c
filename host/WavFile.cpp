#include "host/WavFile.h"

#include <algorithm>
#include <vector>

WavFile::~WavFile() { abandon(); }

bool WavFile::open(const std::string& path, int sampleRateHz, std::string* error) {
    abandon();
    if (!out_.open(path, error)) return false;
    if (!out_.seekable()) {
        spool_ = std::tmpfile();
        if (!spool_) return abandon(), *error = "cannot write " + path + ": no room for a spool file", false;
    }
    SF_INFO info{};
    info.samplerate = sampleRateHz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open_fd(spool_ ? fileno(spool_) : out_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file_) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        abandon();
        return false;
    }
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
            *error = "cannot write " + out_.path() + ": " + sf_strerror(file_);
            abandon();
            return false;
        }
    }
    return true;
}

bool WavFile::complete(std::string* error) {
    if (!file_) return *error = "no open output file", false;
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) {
        *error = "cannot finish " + out_.path() + ": " + sf_error_number(closed);
        abandon();
        return false;
    }
    if (spool_) {
        std::rewind(spool_);
        std::vector<char> buffer(1 << 16);
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), spool_)) > 0)
            if (!out_.write(buffer.data(), n, error)) return abandon(), false;
        std::fclose(spool_);
        spool_ = nullptr;
    }
    return out_.complete(error);
}

bool WavFile::commit(std::string* error) { return out_.commit(error); }

void WavFile::abandon() {
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (spool_) std::fclose(spool_);
    spool_ = nullptr;
    out_.abandon();
}
