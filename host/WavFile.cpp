#include "host/WavFile.h"

#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

bool writeStereoWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                    int sampleRateHz, std::string* error) {
    SF_INFO info{};
    info.samplerate = sampleRateHz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    SNDFILE* f = sf_open(temp.c_str(), SFM_WRITE, &info);
    if (!f) return *error = "cannot write " + path + ": " + sf_strerror(nullptr), false;
    std::vector<float> frames(4096 * 2);
    bool ok = true;
    for (size_t start = 0; ok && start < left.size(); start += 4096) {
        size_t n = std::min<size_t>(4096, left.size() - start);
        for (size_t i = 0; i < n; ++i) frames[2 * i] = left[start + i], frames[2 * i + 1] = right[start + i];
        ok = sf_writef_float(f, frames.data(), sf_count_t(n)) == sf_count_t(n);
    }
    if (!ok) *error = std::string("cannot write ") + path + ": " + sf_strerror(f);
    if (sf_close(f) != 0 && ok) ok = false, *error = "cannot finish " + path;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, path, ec);
        if (ec) ok = false, *error = "cannot write " + path + ": " + ec.message();
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}
