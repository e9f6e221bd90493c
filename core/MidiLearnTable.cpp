/*
 * Binds controller numbers to targets by learning. While learn mode is on, captureTarget keeps a
 * touched target as pending and starts a countdown, which tickCountdown runs down. The next
 * resolve writes that target into its controller's entry, ends learn mode and requests a save,
 * which saveIfRequested carries out later. load and save turn the same entries from and into file
 * bytes.
 */
#include "core/MidiLearnTable.h"

#include "platform/kit/Files.h"

#include <filesystem>
#include <fstream>

namespace {

bool isParameter(int32_t t) { return t >= 0 && t <= MidiLearnTable::kMaxParameter; }
bool isPresetAction(int32_t t) {
    return t == MidiLearnTable::kNextPreset || t == MidiLearnTable::kPreviousPreset || t == MidiLearnTable::kPresetByValue;
}

int32_t fromLittleEndian(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

}  // namespace

MidiLearnTable::MidiLearnTable(std::string filePath) : path_(std::move(filePath)) { reset(); }

void MidiLearnTable::reset() {
    for (auto& e : entries_) e.store(kNone, std::memory_order_relaxed);
}

bool MidiLearnTable::load() {
    if (path_.empty()) return false;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    unsigned char bytes[kFileBytes];
    in.read(reinterpret_cast<char*>(bytes), kFileBytes);   // a longer file: the rest is not ours
    if (in.bad()) return false;
    // Only whole entries count: 10 bytes read give 2 entries, and the 2 bytes left over are
    // dropped. Controllers past the end of a short file stay at kNone from the reset.
    const int whole = int(in.gcount()) / 4;
    reset();
    for (int c = 0; c < whole; ++c) {
        int32_t target = fromLittleEndian(bytes + 4 * c);
        if (isStorable(target)) entries_[size_t(c)].store(target, std::memory_order_relaxed);
    }
    learnMode_.store(false);
    countdown_.store(0);
    pending_.store(kNone);
    return true;
}

bool MidiLearnTable::save() {
    if (path_.empty()) return false;
    unsigned char bytes[kFileBytes];
    for (int c = 0; c < kEntries; ++c) {
        uint32_t v = uint32_t(entries_[size_t(c)].load(std::memory_order_relaxed));
        // Shifting puts the low byte first on any host; kNone becomes four FF bytes.
        for (int b = 0; b < 4; ++b) bytes[4 * c + b] = uint8_t(v >> (8 * b));
    }
    // Written beside the target and renamed into place, so a failed write never leaves a
    // truncated table behind.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (!folder.empty() && !kit::ensureFolder(folder)) return false;
    return kit::writeFileAtomic(path_, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

bool MidiLearnTable::saveIfRequested() {
    // The flag is cleared before writing, so a request raised during the save survives for the
    // next call. A failed save is not repeated until a new request.
    if (!saveRequested_.exchange(false, std::memory_order_acq_rel)) return false;
    return save();
}

void MidiLearnTable::captureTarget(int32_t target) {
    // While the countdown runs, the target already captured stands; eight ticks must pass before
    // another one can replace it.
    if (!learnMode_.load(std::memory_order_acquire) || countdown_.load(std::memory_order_acquire) != 0) return;
    pending_.store(target, std::memory_order_release);
    countdown_.store(kCaptureBlocks, std::memory_order_release);
}

int32_t MidiLearnTable::resolve(int controller) {
    if (controller < 0 || controller >= kEntries) return kNone;
    auto& entry = entries_[size_t(controller)];
    if (!learnMode_.load(std::memory_order_acquire)) return entry.load(std::memory_order_relaxed);
    int32_t pending = pending_.load(std::memory_order_acquire);
    // A pending target is bound to this controller. With none pending, the controller loses a
    // parameter it had but keeps a preset action; either way learn mode ends.
    if (isParameter(pending) || isPresetAction(pending)) {
        entry.store(pending, std::memory_order_relaxed);
        pending_.store(kNone, std::memory_order_release);
    } else if (isParameter(entry.load(std::memory_order_relaxed))) {
        entry.store(kNone, std::memory_order_relaxed);
    }
    learnMode_.store(false, std::memory_order_release);
    saveRequested_.store(true, std::memory_order_release);
    return entry.load(std::memory_order_relaxed);
}

void MidiLearnTable::tickCountdown() {
    int32_t n = countdown_.load(std::memory_order_acquire);
    if (n > 0) countdown_.store(n - 1, std::memory_order_release);
}

void MidiLearnTable::setLearnMode(bool on) {
    if (!on) pending_.store(kNone, std::memory_order_release);
    learnMode_.store(on, std::memory_order_release);
}

int32_t MidiLearnTable::getEntry(int controller) const {
    return controller >= 0 && controller < kEntries ? entries_[size_t(controller)].load(std::memory_order_relaxed) : kNone;
}

void MidiLearnTable::setEntry(int controller, int32_t target) {
    if (controller >= 0 && controller < kEntries && isStorable(target))
        entries_[size_t(controller)].store(target, std::memory_order_relaxed);
}
