#pragma once
// What the benchmarks that drive the host binding share: a host that is always at 44.1 kHz,
// playing at 120 BPM with one MIDI node, and a scratch folder for the user's data.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/aax/AaxController.h"
#include "platform/aax/AaxMidiNode.h"

namespace benchhost {

class BenchHost : public AaxController, public AaxTransport, public AaxMidiNode {
public:
    std::vector<AaxMidiPacket> packets;
    AaxMidiStream stream{0, nullptr};
    AaxResult getSampleRate(float* r) const override { return *r = 44100.0f, kAaxOk; }
    AaxResult isPlaying(bool* p) const override { return *p = true, kAaxOk; }
    AaxResult getTempo(double* t) const override { return *t = 120.0, kAaxOk; }
    AaxResult getTickPosition(int64_t* t) const override { return *t = 0, kAaxOk; }
    const AaxMidiStream* getStream() const override { return &stream; }
    AaxTransport* getTransport() const override { return const_cast<BenchHost*>(this); }
};

// Keeps the benchmark's configuration, database and learn table out of the user's folder.
struct ScratchUserData {
    std::filesystem::path dir;
    explicit ScratchUserData(const std::string& name) : dir(std::filesystem::temp_directory_path() / name) {
        std::filesystem::create_directories(dir);
        setenv("APPDATA", dir.c_str(), 1);
        setenv("LOCALAPPDATA", dir.c_str(), 1);
    }
    ~ScratchUserData() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace benchhost
