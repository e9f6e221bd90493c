/*
 * Fills the pitch and shape tables and reads the half sine with interpolation. Three constant
 * tables are built during static initialisation, the note table on the first call of its fill
 * function, and the rate-dependent sets on demand. Those sets are found through a mutex-guarded
 * cache of weak pointers, so the callers' shared pointers alone keep a set alive.
 */
#include "engine/PitchTables.h"

#include <cmath>
#include <map>
#include <mutex>

#include "engine/BlockKernels.h"

namespace {

float round3(double x) { return static_cast<float>(std::round(x * 1000.0) / 1000.0); }

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

std::map<float, std::weak_ptr<const PitchTables>>& cache() {
    static std::map<float, std::weak_ptr<const PitchTables>> c;
    return c;
}

}  // namespace

std::array<float, 128> noteFrequencyTable{};

void fillNoteFrequencyTable() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int n = 0; n < 128; ++n) {
            const float exponent = static_cast<float>(n - 69) * 0.083333336f;
            noteFrequencyTable[n] = static_cast<float>(std::pow(2.0, static_cast<double>(exponent))) * 440.0f;
        }
    });
}

const std::array<float, 1024> halfSineTable = [] {
    std::array<float, 1024> t{};
    for (int k = 0; k < 1024; ++k)
        t[k] = round3(std::sin(M_PI * k / 1024.0));
    return t;
}();

const std::array<float, 120> cutoffFrequencyTable = [] {
    std::array<float, 120> t{};
    // Entry 0 is about 20.6 Hz, entry 53 is 440 Hz and entry 119 about 19.9 kHz.
    for (int i = 0; i < 120; ++i)
        t[i] = static_cast<float>(440.0 * std::pow(2.0, (i - 53) / 12.0));
    return t;
}();

const std::array<float, 256> raisedCosineTable = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = round3((1.0 - std::cos(2.0 * M_PI * i / 256.0)) / 2.0);
    return t;
}();

float halfSine(float f) {
    const float x = f * 1023.0f;
    const int j = static_cast<int>(x);
    if (j < 0)
        return halfSineTable[0];
    const float a = halfSineTable[j & 1023];
    // At f = 1, j is 1023 and the neighbour wraps to entry 0, but its weight is 0, so the read
    // stays inside the table.
    const float b = halfSineTable[(j + 1) & 1023];
    return a + (b - a) * (x - static_cast<float>(j));
}

std::shared_ptr<const PitchTables> setupFinePitchTables(float sampleRate) {
    // Held through the build as well, so two threads asking for the same new rate end up with one
    // set.
    std::lock_guard<std::mutex> guard(cacheMutex());
    auto& c = cache();
    // The rate must match exactly as a float; an entry whose set has already been freed fails to
    // lock and is rebuilt below.
    if (auto it = c.find(sampleRate); it != c.end())
        if (auto existing = it->second.lock())
            return existing;
    auto tables = std::make_shared<PitchTables>();
    tables->dspSampleRate = sampleRate;
    tables->dspInverseRate = 1.0f / sampleRate;
    tables->dspRateRatio = 44100.0f / sampleRate;
    tables->finePhaseTable.resize(PitchTables::kFineEntries);
    // Turns Hz into table points per sample: at 44100 Hz, pitch 69 (entry 88320) steps about 40.87
    // points.
    const float scale = 4096.0f / sampleRate;
    for (int i = 0; i < PitchTables::kFineEntries; ++i) {
        const float exponent = (static_cast<float>(i) * (1.0f / 1280.0f) - 69.0f) * (1.0f / 12.0f);
        tables->finePhaseTable[i] =
            static_cast<float>(440.0 * std::pow(2.0, static_cast<double>(exponent)) * scale);
    }
    // Drop entries whose tables nobody holds any more.
    for (auto it = c.begin(); it != c.end();)
        it = it->second.expired() ? c.erase(it) : std::next(it);
    c[sampleRate] = tables;
    return tables;
}
