#pragma once
// Maps MIDI controller numbers to parameter indices or preset actions. Persisted as the raw
// 132 little-endian int32 entries of "midi_learn.tbl" in the user data folder.
// Every field is one atomic word: the audio thread resolves controllers while the GUI and main
// threads capture targets, without a lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class MidiLearnTable {
public:
    static constexpr int kEntries = 132;
    static constexpr int kFileBytes = kEntries * 4;
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kNextPreset = -11;
    static constexpr int32_t kPreviousPreset = -12;
    static constexpr int32_t kPresetByValue = -13;
    static constexpr int32_t kMaxParameter = 724;
    static constexpr int32_t kCaptureBlocks = 8;   // blocks during which a new capture is refused

    // [main thread] Learn mode off, every entry -1; filePath is where load and save go.
    explicit MidiLearnTable(std::string filePath = {});

    // [main or GUI thread]
    void reset();
    // Reads the file over a reset table; an unreadable file changes nothing. Entries outside
    // -13..724 and bytes beyond the 132 entries are ignored. Returns whether the file was read.
    bool load();
    // Writes the 528 bytes through a temporary file renamed into place (creating the folder when
    // missing); false when it failed
    // (the table in memory keeps its entries).
    bool save();
    // [main thread] Saves when the audio thread asked for it since the last call.
    bool saveIfRequested();

    // [any thread] A parameter index or preset action touched in learn mode.
    void captureTarget(int32_t target);
    // [audio thread] The entry of controller c after applying learn mode; asks for a save
    // (saveIfRequested) when learn mode resolved something.
    int32_t resolve(int controller);
    // [audio thread] Start of every block.
    void tickCountdown();

    bool isLearnMode() const { return learnMode_.load(std::memory_order_acquire); }
    // [GUI thread] The learn button: on, or off together with dropping the pending target.
    void setLearnMode(bool on);
    int32_t getPendingTarget() const { return pending_.load(std::memory_order_acquire); }
    void setPendingTarget(int32_t target) { pending_.store(target, std::memory_order_release); }
    int32_t getCountdown() const { return countdown_.load(std::memory_order_acquire); }
    void setCountdown(int32_t blocks) { countdown_.store(blocks, std::memory_order_release); }
    int32_t getEntry(int controller) const;
    void setEntry(int controller, int32_t target);
    const std::string& getFilePath() const { return path_; }
    void setFilePath(std::string path) { path_ = std::move(path); }

private:
    static bool isStorable(int32_t target) { return target >= kPresetByValue && target <= kMaxParameter; }

    std::atomic<bool> learnMode_{false};
    std::array<std::atomic<int32_t>, kEntries> entries_;
    std::atomic<int32_t> pending_{kNone};
    std::atomic<int32_t> countdown_{0};
    std::atomic<bool> saveRequested_{false};
    std::string path_;
};
