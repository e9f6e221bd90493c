#pragma once
// The definition and current value of one synthesizer parameter. The bank owns 725 of these for
// the life of the instance; the definitions come from the parameter table (ParameterTable.h).
// No lock: the fields that setValue writes (value, index, smoothingPending) are written by the
// host/editor thread and by the audio thread and read by both, and the filter modes' word list is
// swapped by the host thread (PluginBase::getParameterText) while the audio thread reads it, so
// each of these is a relaxed atomic.
#include <atomic>
#include <map>
#include <string>

// A field shared between threads that reads and assigns like the plain value, with relaxed
// ordering: each is one word whose latest value is all a reader needs, never a publication of
// other data.
template <typename T>
class RelaxedAtomic {
public:
    RelaxedAtomic(T initial = T()) : value_(initial) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(T v) {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator T() const { return value_.load(std::memory_order_relaxed); }
    T load() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};

class ParameterInfo {
public:
    static constexpr int kNameSize = 36;
    static constexpr int kTextSize = 32;
    static constexpr int kMaxBlockSamples = 8192;

    // [main thread] value 0, name "undef", no words, no smoothing, no sample buffer.
    ParameterInfo();
    // [main thread] frees the sample buffer.
    ~ParameterInfo();
    ParameterInfo(const ParameterInfo&) = delete;
    ParameterInfo& operator=(const ParameterInfo&) = delete;

    // [main thread] Defines a stepped parameter (steps 1000 or 0) and gives it the value of its
    // default word position. words is constant text that outlives the record.
    void define(int defaultIndex, const char* name, const char* words, int steps, float smoothing);
    // [main thread] Defines a continuous parameter; returns the stored initial value.
    float defineContinuous(float initialValue, const char* name, float smoothing);
    // [any thread] The compacted copy of the option words (only meaningful when words is set).
    void compactStateList(std::string& out) const;
    // [any thread, audio thread included] Stores a value under the parameter's rules (continuous
    // values limited to 0..1, stepped values limited to their words) and returns what was stored.
    // No allocation, no lock.
    float setValue(float value);
    // [any thread] Writes the display text of a value (not necessarily the stored one) into text:
    // a continuous value as round(value x 1000), a stepped one as its word, the decoded position
    // first replaced through map (item number -> word position) when it holds it. Callers copy the
    // text at once: two threads formatting the same record share the buffer.
    const char* formatValue(float value, const std::map<int, int>* map = nullptr);

    bool isStepped() const { return words != nullptr; }

    RelaxedAtomic<float> value;   // normalised value; stepped: the encoded word position
    char name[kNameSize];       // short name, e.g. "osc1_type"
    const char* label;          // unit label; always empty
    RelaxedAtomic<const char*> words;   // option words of a stepped parameter, null when continuous
    int steps;                  // 1000 or 0 (word-count encoding); 0 when continuous
    float smoothing;            // smoothing speed: 0 none, 3 or 6
    char text[kTextSize];       // display text written by formatValue
    int wordCount;              // value positions of words; 0 when continuous
    RelaxedAtomic<int> index;   // selected word position of a stepped parameter
    RelaxedAtomic<bool> smoothingPending;   // set by define/setValue when smoothing > 0
    float* samples;             // kMaxBlockSamples smoothed values, allocated on first smoothing
    float coefficient;          // one-pole coefficient of the last smoothing step
    float smoothedValue;
    float heldValue;            // settled value that fills samples when not smoothing
    int sampleCount;            // samples last written to samples

private:
    void setName(const char* newName);
};
