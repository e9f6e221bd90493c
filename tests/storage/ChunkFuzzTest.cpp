// The state reader against damaged and hostile chunks, as a host may hand them over: cut short, with bits
// flipped, zero-filled, garbage, and JSON nested past any sane depth, from both the current and the old
// binary form. None may crash; a refused chunk changes nothing and writes no file; an accepted one
// leaves a state that saves again. Seeds are fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/Config.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/LegacyFormat.h"
#include "storage/MetadataStorage.h"
#include "storage/MicrotuningState.h"
#include "storage/Preset.h"
#include "support/NestedJson.h"
#include "support/TempDir.h"
#include "WorkspaceTestUtil.h"

using zelvo::test::WorkspaceFolders;
namespace fs = std::filesystem;

namespace {

// The chunk is given plain pointers to the bank and tuning beside it, and to a config and database
// owned by the caller, so those two must outlive the instance. The members it points to are
// declared before it and so are destroyed after it.
struct Instance {
    Bank bank;
    MicrotuningState tuning;
    Chunk chunk;
    Instance(Config& config, MetadataStorage& database) {
        bank.initPresets();
        chunk.setBank(&bank);
        chunk.setMicrotuning(&tuning);
        chunk.setConfig(&config);
        chunk.setMetadataStorage(&database);
        chunk.setHostName("Fuzz");
    }
    // Copies by length rather than as a C string, so embedded and closing NULs stay in the
    // comparison. A length of zero gives an empty string, which the test takes as a failed save.
    std::string save() {
        const char* out = nullptr;
        const size_t length = chunk.serialize(&out);
        return length ? std::string(out, length) : std::string();
    }
};

// A tail shorter than four bytes stays zero; 521,180 bytes hold exactly 130,295 floats, so there
// is none.
std::string withFloats(size_t bytes, float value) {
    std::string s(bytes, '\0');
    for (size_t at = 0; at + 4 <= bytes; at += 4) legacy::putFloat(reinterpret_cast<unsigned char*>(s.data() + at), value);
    return s;
}

// Wraps the JSON as a real state is wrapped, so the damage lies in the JSON and not in the layers
// around it. The NUL is built with an explicit length, because a "\0" literal would append
// nothing.
std::string stateText(const std::string& json) { return kit::base64Encode(kit::deflateRaw(json)) + std::string(1, '\0'); }

class ChunkFuzzTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.load(true);
        config.workspaceDir = folders.workspace.string();
        ASSERT_TRUE(config.save());
        database = folders.open();
    }
    std::string currentState() {
        Instance a(config, *database);
        a.chunk.setGuiScale(2);
        a.bank.getWorkingPreset(3)->setNameString("Current");
        return a.save();
    }
    std::string legacyState() {
        Instance a(config, *database);
        for (int i = 0; i < 128; ++i) a.bank.getWorkingPreset(i)->setNameString("Old " + std::to_string(i));
        const char* out = nullptr;
        const size_t length = a.chunk.writeLegacyState(&out);
        return std::string(out, length);
    }
    // Tells about the current case only because the loop removes this folder after each one.
    bool exportedAnything() { return fs::exists(folders.workspace / "Old Projects Presets"); }

    // Built first and destroyed last of these members, so it spans the whole life of the config
    // and the database.
    zelvo::test::UserDataScope scope;
    WorkspaceFolders folders{false};
    Config config;
    std::unique_ptr<MetadataStorage> database;
};

TEST_F(ChunkFuzzTest, DamagedAndHostileChunksNeverCrashOrHalfRestore) {
    const std::string current = currentState();
    const std::string old = legacyState();
    std::mt19937 rng(2604);
    // Needs a non-empty input, since the size is the divisor. The same bit can be drawn twice and
    // flip back, so the count is an upper limit. All draws share one generator: adding a case that
    // draws changes the damage in those built after it.
    const auto flipped = [&](const std::string& good, int flips) {
        std::string s = good;
        for (int i = 0; i < flips; ++i) s[rng() % s.size()] ^= static_cast<char>(1u << (rng() % 8));
        return s;
    };
    const auto random = [&](size_t bytes) {
        std::string s(bytes, '\0');
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    };
    const auto strayByte = [](std::string s, size_t at) {
        s[at % s.size()] = 1;
        return s;
    };
    // As long as the whole layout of today's form (816,223 bytes), so only the content can refuse it.
    std::string zvkZeros(816224, '\0');
    // The tag replaces three bytes and the count fills the next four, so the length stays 816,224.
    zvkZeros.replace(0, 3, "zvk");
    legacy::putU32(reinterpret_cast<unsigned char*>(zvkZeros.data() + 3), 725);

    struct Case {
        std::string what;
        std::string bytes;
        bool refused;  // known to be no state; others may be taken or refused
    };
    // The nested member follows a valid gui_scale of 2, while the instance under test has 3, so a
    // restore that stopped halfway would show in its next save. The 17 MB text is one repeated
    // letter, which deflates to a small chunk that grows only on inflating.
    std::vector<Case> cases = {
        {"empty", "", true},
        {"one NUL", std::string(1, '\0'), true},
        {"600,000 zeros with a stray byte in a record's name", strayByte(std::string(600000, '\0'), 1756 + 2029 * 7), true},
        {"600,000 zeros with a stray byte in a parameter", strayByte(std::string(600000, '\0'), 300001), true},
        {"521,180 bytes of 0.5f", withFloats(521180, 0.5f), true},
        {"\"zvk\", count 725, zeros and one byte", strayByte(zvkZeros, 700001), true},
        {"1 MB of 0xff", std::string(1 << 20, '\xff'), true},
        {"deeply nested state JSON", stateText(zelvo::test::deeplyNestedJson(100000)), true},
        {"state JSON with a deeply nested member",
         stateText("{\"gui_scale\":2,\"browser\":" + zelvo::test::deeplyNestedJson(5000) + "}"), true},
        {"state JSON of 17 MB", stateText("{\"notes\":\"" + std::string(17 << 20, 'x') + "\"}"), true},
    };
    // The last cut drops the closing NUL and one character of the base64 text.
    for (size_t cut : {size_t(1), size_t(7), current.size() / 3, current.size() - 2})
        cases.push_back({"current form cut to " + std::to_string(cut), current.substr(0, cut), false});
    for (size_t cut : {size_t(3), size_t(32768), size_t(400000), old.size() - 300})
        cases.push_back({"old form cut to " + std::to_string(cut), old.substr(0, cut), false});
    // One to five flips in turn: #0 gets one, #4 five, #5 one again.
    for (int i = 0; i < 24; ++i) cases.push_back({"current form, bits flipped #" + std::to_string(i), flipped(current, 1 + i % 5), false});
    // An accepted old form exports 128 files, so only a few of these.
    for (int i = 0; i < 3; ++i) cases.push_back({"old form, bits flipped #" + std::to_string(i), flipped(old, 1 + i), false});
    // Sizes grow fourfold from 64 bytes at #0 to 1,048,576 at #7.
    for (int i = 0; i < 8; ++i) cases.push_back({"random bytes #" + std::to_string(i), random(size_t(1) << (6 + 2 * i)), false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance b(config, *database);
        // The scale and name differ from those in the seed states, so anything taken over from a
        // refused chunk makes the later save differ from this one.
        b.chunk.setGuiScale(3);
        b.bank.getWorkingPreset(0)->setNameString("Mine");
        const std::string before = b.save();
        const int restored = b.chunk.deserialize(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(restored == 0 || restored == 1);
        if (c.refused) {
            EXPECT_EQ(restored, 0);
            EXPECT_FALSE(exportedAnything());
        }
        // A return of 0 alone does not count as a refusal: if the chunk reports a restore as
        // applied, the instance is only required to save again.
        if (restored == 0 && !b.chunk.wasRestoreApplied()) {
            EXPECT_EQ(b.save(), before);  // refused: nothing changed
            EXPECT_FALSE(b.chunk.isLegacy());
        } else {
            EXPECT_FALSE(b.save().empty());  // taken: the instance still saves
        }
        // With an error code the removal does not throw, and a folder that was never made is no
        // error.
        std::error_code ec;
        fs::remove_all(folders.workspace / "Old Projects Presets", ec);
    }
}

}  // namespace
