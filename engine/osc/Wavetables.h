#pragma once
// The constant single-cycle tables every oscillator reads: 49 band-limited waves in eight
// levels each, and 128 band-limited sawtooth tables, one per MIDI note. A table is its 4096
// points followed by a copy of point 0, so that a fractional read at j needs no wrap:
// value[j] + f * (value[j + 1] - value[j]). Values only keep the working set of the readers
// small (the difference is computed where it is read).
//
// The data is computed from the spectra in Wavetables.cpp when the program is built
// (zelvo-wavegen) and linked in as constant data: a process pays neither the time to compute it
// nor private memory for it, and every engine shares it.
#include <cstddef>
#include <cstdint>

struct WavetableUse;

class Wavetables {
public:
    static constexpr int kPoints = 4096;          // points per cycle
    // Floats from one table to the next: the points, the copy of point 0 and zeros up to a whole
    // cache line (every table starts on one).
    static constexpr int kTableStride = kPoints + 16;
    static constexpr int kWaves = 49;
    static constexpr int kLevels = 8;             // level k holds harmonics 1 .. 128 >> k
    static constexpr int kMaxHarmonic = 128;
    static constexpr int kSawTables = 128;        // one per MIDI note

    // Band-limit choice for a note: read level A, crossfaded with level B by weightB.
    struct BandLimit {
        int levelA;
        int levelB;
        float weightB;
    };

    // [any thread] The process-wide tables (thread-safe).
    static const Wavetables& get();

    // [any thread] The 8 level tables of one wave (wave 0-48), contiguous.
    const float* waveSet(int wave) const { return data_ + std::size_t(wave) * kLevels * kTableStride; }
    const float* waveLevel(int wave, int level) const { return waveSet(wave) + std::size_t(level) * kTableStride; }
    // [any thread] Sawtooth table of MIDI note 0-127.
    const float* sawTable(int note) const {
        return data_ + (std::size_t(kWaves) * kLevels + std::size_t(note)) * kTableStride;
    }
    const float* data() const { return data_; }
    static constexpr std::size_t floatCount() { return std::size_t(kWaves * kLevels + kSawTables) * kTableStride; }
    static constexpr std::size_t byteCount() { return floatCount() * sizeof(float); }

    // [any thread] The band-limit levels of note 0-127 (int(pitch)).
    static const BandLimit& bandLimit(int note);
    // [any thread] The wave's name as the wave option list gives it ("Sin" .. "Alarm_2").
    static const char* waveName(int wave);

    // [main thread] Ask the operating system to keep the pages of the tables that have been read
    // resident (best effort; counted, so every engine may pin and unpin): the lock takes pages as
    // they are first read and brings in none itself, so a process holds only the tables its
    // patches play. Returns whether the pages are locked.
    static bool pin();
    static void unpin();
    // [any thread but the audio thread] Reads every page of the tables in use that no call has
    // read before, so that the audio thread finds them resident. Cheap when nothing is new.
    static void warm(const WavetableUse& use);

    // Computes the tables into data (floatCount() floats): what the build links in.
    static void design(float* data);

    Wavetables(const Wavetables&) = delete;
    Wavetables& operator=(const Wavetables&) = delete;

private:
    Wavetables();
    ~Wavetables();
    const float* data_ = nullptr;
};
