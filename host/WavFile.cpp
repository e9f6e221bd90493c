/*
 * Feeds separate left and right float blocks to libsndfile, whose reads, writes and seeks come
 * back through the sink callbacks to one descriptor: the output's own, or a temporary spool when
 * the output cannot seek. The calls run in order: open, write as often as needed, complete, then
 * commit. The sink keeps a write's errno, which write and complete test besides libsndfile's own
 * result; a failure seen there abandons the output.
 */
#include "host/WavFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

sf_count_t sinkLength(void* user) {
    struct stat info{};
    return ::fstat(static_cast<WavFile::Sink*>(user)->fd, &info) == 0 ? sf_count_t(info.st_size) : -1;
}

sf_count_t sinkSeek(sf_count_t offset, int whence, void* user) {
    return ::lseek(static_cast<WavFile::Sink*>(user)->fd, off_t(offset), whence);
}

sf_count_t sinkRead(void* bytes, sf_count_t count, void* user) {
    WavFile::Sink& sink = *static_cast<WavFile::Sink*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(sink.fd, static_cast<char*>(bytes) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

sf_count_t sinkWrite(const void* bytes, sf_count_t count, void* user) {
    WavFile::Sink& sink = *static_cast<WavFile::Sink*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(sink.fd, static_cast<const char*>(bytes) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Only the first errno is kept, so a later failure cannot hide the cause that
            // failure() reports.
            if (!sink.error) sink.error = errno;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t sinkTell(void* user) { return ::lseek(static_cast<WavFile::Sink*>(user)->fd, 0, SEEK_CUR); }

SF_VIRTUAL_IO kSinkCalls = {sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell};

}  // namespace

WavFile::~WavFile() { abandon(); }

// The system's cause where a write failed, else libsndfile's own words.
std::string WavFile::failure(int sndfileError) const {
    return "cannot write " + out_.path() + ": " + (sink_.error ? std::strerror(sink_.error) : sf_error_number(sndfileError));
}

bool WavFile::open(const std::string& path, int sampleRateHz, std::string* error) {
    abandon();
    if (!out_.open(path, error)) return false;
    if (!out_.seekable()) {
        spool_ = std::tmpfile();
        if (!spool_) {
            const int e = errno;
            abandon();
            return *error = "cannot write " + path + ": cannot make a spool file: " + std::strerror(e), false;
        }
    }
    SF_INFO info{};
    info.samplerate = sampleRateHz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // libsndfile holds the address of sink_ until sf_close, so this object must not move.
    // Assigning the whole struct also clears an errno left by an earlier file.
    sink_ = {spool_ ? fileno(spool_) : out_.fd(), 0};
    file_ = sf_open_virtual(&kSinkCalls, SFM_WRITE, &info, &sink_);
    if (!file_) {
        *error = failure(sf_error(nullptr));
        abandon();
        return false;
    }
    // The peak chunk carries the time of writing: without it the same render is the same file.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return true;
}

bool WavFile::write(const float* left, const float* right, int frames, std::string* error) {
    if (!file_) return *error = "no open output file", false;
    // interleaved_ holds 4096 stereo frames, so a longer block goes in pieces: 10000 frames go as
    // 4096, 4096 and 1808.
    for (int start = 0; start < frames; start += 4096) {
        const int n = std::min(4096, frames - start);
        for (int i = 0; i < n; ++i) interleaved_[2 * i] = left[start + i], interleaved_[2 * i + 1] = right[start + i];
        if (sf_writef_float(file_, interleaved_, n) != n || sink_.error) {
            *error = failure(sf_error(file_));
            abandon();
            return false;
        }
    }
    return true;
}

bool WavFile::complete(std::string* error) {
    if (!file_) return *error = "no open output file", false;
    const int closed = sf_close(file_);
    // Cleared before the result is tested, so that abandon() does not close the handle twice.
    file_ = nullptr;
    if (closed != 0 || sink_.error) {
        *error = failure(closed);
        abandon();
        return false;
    }
    if (spool_) {
        // Copied only after sf_close, which may still seek back to put the final sizes in the
        // header. That leaves the spool's descriptor anywhere, so the one forward pass starts from
        // a rewind.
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
    // Closed first, because sf_close can still write through the sink, whose descriptor belongs to
    // the spool or out_. Nulling the pointers lets a later open() or the destructor call this
    // again.
    if (file_) sf_close(file_);
    file_ = nullptr;
    if (spool_) std::fclose(spool_);
    spool_ = nullptr;
    out_.abandon();
}
