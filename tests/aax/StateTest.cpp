// Saving and restoring the plug-in chunk through the host calls.
#include <gtest/gtest.h>

#include <random>

#include "TestHost.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/ParameterIndexes.h"
#include "core/UIMessages.h"
#include "core/EventBus.h"
#include "core/PresetEvents.h"
#include "platform/kit/Base64.h"
#include "platform/kit/Deflate.h"
#include "storage/Bank.h"
#include "storage/Preset.h"

namespace {

using zelvo::test::TestHost;
using zelvo::test::UserDataScope;

// Each test plays the host: it asks an instance for its state, hands it back to the same or a new
// instance, and compares bytes, parameter values and events. StoredChunk owns the memory that
// passes between the two sides, and save() is the common way to obtain a state. SetChunk changes
// the instance at once, while the events that announce it come out in onIdle(), so tests check
// counts on both sides of that call. The last test also compares the values the host reads with
// those the core holds, by three ways of loading.
constexpr AaxTypeId kPluginChunk = aaxFourCC("Zlv2");

// A chunk as the host stores it: header and data in one allocation.
struct StoredChunk {
    std::vector<char> bytes;
    // Points into the vector, so it holds only while this object lives and bytes is not resized.
    AaxChunk* get() { return reinterpret_cast<AaxChunk*>(bytes.data()); }
    // The length is read from the header at each call, so a size the plug-in has rewritten shows
    // up here too.
    std::string data() { return std::string(get()->data, size_t(get()->header.dataSize)); }
    // Builds a chunk whose dataSize is the length of data. Tests also use it to offer a buffer of
    // a chosen capacity, since GetChunk finds the room it has in that same field.
    static StoredChunk of(const std::string& data) {
        StoredChunk c;
        // The 8 further zero bytes lie past the chunk and are not counted in dataSize.
        c.bytes.assign(aaxChunkBytes(uint32_t(data.size())) + 8, 0);
        c.get()->header.dataSize = int32_t(data.size());
        c.get()->header.version = 1;
        std::copy(data.begin(), data.end(), c.get()->data);
        return c;
    }
};

// Asks for the size first, then has the chunk written into a buffer of exactly that size.
StoredChunk save(Zelvo_Parameters& plugin) {
    uint32_t size = 0;
    EXPECT_EQ(plugin.GetChunkSize(kPluginChunk, &size), kAaxOk);
    // Filled with 0x7f rather than zero, so padding that GetChunk forgot to write can't pass for
    // zeros.
    StoredChunk c = StoredChunk::of(std::string(size, '\x7f'));
    EXPECT_EQ(plugin.GetChunk(kPluginChunk, c.get()), kAaxOk);
    EXPECT_EQ(uint32_t(c.get()->header.dataSize), size) << "GetChunk hands out what GetChunkSize reported";
    return c;
}

// Counts whatever reaches it without looking at the event, so what the number means depends on the
// one id it is subscribed to.
class Counter : public IEventProcessor {
public:
    int count = 0;
    void process(IEvent*) override { ++count; }
};

// Members are built from top to bottom and destroyed in reverse, so the user data scope and the
// host exist before the plug-in and outlast it. Each test gets its own set.
class StateTest : public ::testing::Test {
protected:
    UserDataScope scope;
    TestHost host;
    std::unique_ptr<Zelvo_Parameters> plugin = host.makeInstance();
};

TEST_F(StateTest, ChunkListAndIds) {
    int32_t count = 0;
    EXPECT_EQ(plugin->GetNumberOfChunks(&count), kAaxOk);
    EXPECT_EQ(count, 2);
    AaxTypeId id = 1;
    EXPECT_EQ(plugin->GetChunkIDFromIndex(1, &id), kAaxOk);
    EXPECT_EQ(id, kPluginChunk);
    EXPECT_EQ(plugin->GetChunkIDFromIndex(0, &id), kAaxOk);
    EXPECT_EQ(id, aaxFourCC("elck"));
    EXPECT_EQ(plugin->GetChunkIDFromIndex(2, &id), kAaxErrNoSuchChunk);
    // id still held "elck" from the call before, so zero here shows that the failed call cleared
    // it.
    EXPECT_EQ(id, 0u);
}

TEST_F(StateTest, ChunkIsPaddedBase64OfDeflatedJson) {
    StoredChunk c = save(*plugin);
    EXPECT_EQ(c.get()->header.version, 1);
    std::string data = c.data();
    ASSERT_EQ(data.size() % 8, 0u);
    size_t nul = data.find('\0');
    ASSERT_NE(nul, std::string::npos);
    EXPECT_EQ(data.find_first_not_of('\0', nul), std::string::npos) << "only zeros after the text";
    // With the two checks above, the padding is one to eight zeros: 13 characters of text take 3
    // and fill 16 bytes, while 16 characters take a full 8 and fill 24. A terminating zero is thus
    // present even when the text already ends on a multiple of 8.
    EXPECT_LT(data.size() - nul, 9u);
    auto json = kit::inflateRaw(*kit::base64Decode(data.substr(0, nul)));
    ASSERT_TRUE(json);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(json->rfind("{\"preset\":{\"params\":[", 0), 0u) << json->substr(0, 40);
    EXPECT_NE(json->find("\"version\":\"1.5.21-5399\""), std::string::npos);
    // Compact: no white space outside strings (the embedded tuning text is pretty-printed itself).
    bool inString = false, escaped = false, spaced = false;
    for (char ch : *json) {
        if (inString) {
            // The character after a backslash is passed over, so an escaped quote doesn't end the
            // string and a space after it isn't taken for white space between tokens.
            if (escaped) escaped = false;
            else if (ch == '\\') escaped = true;
            else if (ch == '"') inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
            spaced = true;
        }
    }
    EXPECT_FALSE(spaced) << "compact JSON";
}

TEST_F(StateTest, HostWithTooSmallBufferIsRefused) {
    uint32_t size = 0;
    ASSERT_EQ(plugin->GetChunkSize(kPluginChunk, &size), kAaxOk);
    // One padding step too small; the fill makes even a partial write visible below.
    StoredChunk c = StoredChunk::of(std::string(size - 8, '\x7f'));
    EXPECT_NE(plugin->GetChunk(kPluginChunk, c.get()), kAaxOk);
    EXPECT_EQ(c.data(), std::string(size - 8, '\x7f')) << "nothing written";
}

TEST_F(StateTest, SaveRestoreIntoFreshInstanceSaveAgainGivesSameBytes) {
    ASSERT_EQ(plugin->SetParameterNormalizedValue("volume", 0.3), kAaxOk);
    // Stepped values are index / 999 here: 3 / 999 must come back as index 3 after the restore.
    ASSERT_EQ(plugin->SetParameterNormalizedValue("osc1_type", 3 / 999.0), kAaxOk);
    plugin->getCore()->getBank()->getCurrentWorkingPreset()->setAuthor("Someone");
    plugin->getCore()->getChunk()->setThemeId(3);
    StoredChunk first = save(*plugin);

    auto fresh = host.makeInstance();
    Counter reloads;
    // Subscribed before SetChunk, so a notice sent too early would be counted as well.
    fresh->getCore()->getEventBus()->subscribe(EventIds::ReloadChunk, &reloads);
    ASSERT_EQ(fresh->SetChunk(kPluginChunk, first.get()), kAaxOk);
    EXPECT_EQ(reloads.count, 0) << "the notice waits for the idle thread";
    fresh->onIdle();
    EXPECT_EQ(reloads.count, 1);
    fresh->onIdle();
    EXPECT_EQ(reloads.count, 1) << "one notice per restore";
    EXPECT_FLOAT_EQ(fresh->getCore()->getParameter(P::volume), 0.3f);
    EXPECT_EQ(fresh->getCore()->getParameterInfo(P::osc1_type)->index, 3);
    EXPECT_EQ(fresh->getCore()->getChunk()->getThemeId(), 3);
    EXPECT_EQ(fresh->getCore()->getChunk()->getPlugUuid(), plugin->getCore()->getChunk()->getPlugUuid());
    StoredChunk second = save(*fresh);
    EXPECT_EQ(second.data(), first.data());
    // The counter is destroyed before the instance, so the bus must let go of it first.
    fresh->getCore()->getEventBus()->unsubscribeAll(&reloads);
}

TEST_F(StateTest, BadChunksAreRefusedWithoutChangingTheInstance) {
    ASSERT_EQ(plugin->SetParameterNormalizedValue("volume", 0.7), kAaxOk);
    // The reference for every case below: a refused chunk must leave the whole saved state equal
    // to it, byte for byte.
    const std::string before = save(*plugin).data();
    Counter reloads;
    plugin->getCore()->getEventBus()->subscribe(EventIds::ReloadChunk, &reloads);

    std::mt19937 random(1234);
    std::string noise(1000, '\0');
    for (char& c : noise) c = char(random());
    // The text without its zero padding, so that the truncated case ends in the middle of the
    // base64.
    const std::string good = before.substr(0, before.find('\0'));
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"random bytes", noise},
        {"truncated base64", good.substr(0, good.size() / 2)},
        {"base64 of garbage", kit::base64Encode("not deflated at all")},
        {"deflated text that is not JSON", kit::base64Encode(kit::deflateRaw("{\"preset\":"))},
        {"JSON that is not an object", kit::base64Encode(kit::deflateRaw("[1,2,3]"))},
        {"only NUL bytes", std::string(16, '\0')},
        {"32 KB of NUL bytes", std::string(32768, '\0')},
        {"1 MB of NUL bytes", std::string(1 << 20, '\0')},
    };
    for (auto& c : cases) {
        StoredChunk chunk = StoredChunk::of(c.data);
        EXPECT_EQ(plugin->SetChunk(kPluginChunk, chunk.get()), kAaxErrBadChunk) << c.what;
        EXPECT_EQ(save(*plugin).data(), before) << c.what;
        EXPECT_FLOAT_EQ(plugin->getCore()->getParameter(P::volume), 0.7f) << c.what;
    }
    // An empty chunk is ignored: success, no change, no event.
    StoredChunk empty = StoredChunk::of("");
    EXPECT_EQ(plugin->SetChunk(kPluginChunk, empty.get()), kAaxOk);
    EXPECT_EQ(save(*plugin).data(), before);
    plugin->onIdle();
    // Covers the refused chunks above too, since none of them was followed by an idle call of its
    // own.
    EXPECT_EQ(reloads.count, 0);
    plugin->getCore()->getEventBus()->unsubscribeAll(&reloads);
}

// An old session state is restored even when its presets cannot be exported into the workspace: the
// host is told success, the engine reloads, and the failure goes to the storage-error dialog.
TEST_F(StateTest, OldStateWhoseExportFailsIsRestoredAndReported) {
    ASSERT_EQ(plugin->SetParameterNormalizedValue("volume", 0.3), kAaxOk);
    const char* bytes = nullptr;
    const size_t length = plugin->getCore()->getChunk()->writeLegacyState(&bytes);
    ASSERT_GT(length, 0u);
    // Built with an explicit length, so zero bytes inside the old state don't cut it short.
    StoredChunk old = StoredChunk::of(std::string(bytes, length));

    auto fresh = host.makeInstance();
    Config* config = fresh->getCore()->getConfig();
    zelvo::test::writeFile(scope.root() / "a-file", "x");
    config->workspaceDir = (scope.root() / "a-file").string();  // no folder can be made below a file
    ASSERT_TRUE(config->save());

    // The cast is valid only because this listener is subscribed to ShowMessageDialog and to
    // nothing else.
    struct Dialogs : IEventProcessor {
        std::vector<std::string> titles;
        void process(IEvent* e) override { titles.push_back(static_cast<ShowMessageDialogEvent*>(e)->title); }
    } dialogs;
    Counter reloads;
    fresh->getCore()->getEventBus()->subscribe(EventIds::ReloadChunk, &reloads);
    fresh->getCore()->getEventBus()->subscribe(EventIds::ShowMessageDialog, &dialogs);
    EXPECT_EQ(fresh->SetChunk(kPluginChunk, old.get()), kAaxOk);
    EXPECT_TRUE(fresh->getCore()->getChunk()->hasExportFailed());
    EXPECT_FLOAT_EQ(fresh->getCore()->getParameter(P::volume), 0.3f);
    EXPECT_TRUE(dialogs.titles.empty()) << "shown on the idle thread, with the notice";
    fresh->onIdle();
    EXPECT_EQ(reloads.count, 1);
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{"Workspace action error"});
    fresh->onIdle();
    // The failure is reported once; a later idle call doesn't repeat it.
    EXPECT_EQ(dialogs.titles.size(), 1u);
    fresh->getCore()->getEventBus()->unsubscribeAll(&reloads);
    fresh->getCore()->getEventBus()->unsubscribeAll(&dialogs);
}

// Every parameter set away from its initial value, through the core as an edit would.
void editEveryParameter(Zelvo_Parameters& plugin) {
    PluginBase& core = *plugin.getCore();
    for (int i = 0; i < PluginBase::kParameterCount; ++i) {
        const ParameterInfo& info = *core.getParameterInfo(i);
        // Stepped parameters get index 1 to 5 out of 999: i = 0 gives 3 % 5 + 1 = 4, so about
        // 0.004, and i = 1 gives 1. The others run from 0.10 to 0.89, so i = 85 gets 0.15.
        // Neighbours differ, which lets a value delivered to the wrong index show.
        const float v = info.steps >= 1 ? float((i * 7 + 3) % 5 + 1) * 0.001001001f : 0.1f + float(i % 80) * 0.01f;
        core.setParameter(i, v, false);
    }
}

// Host parameters whose reported value is not the value the core holds.
std::vector<std::string> hostDisagreements(Zelvo_Parameters& plugin) {
    std::vector<std::string> wrong;
    for (int i = 0; i < PluginBase::kParameterCount; ++i) {
        // Starts outside the normalized range, so a call that leaves v alone is listed as a
        // disagreement.
        double v = -1;
        const char* id = plugin.getParameterId(i);
        EXPECT_EQ(plugin.parameterValue(id, &v), kAaxOk) << id;
        // Compared exactly after narrowing to float: a float widened to double and back is
        // unchanged, so no tolerance is needed.
        if (float(v) != plugin.getCore()->getParameter(i)) wrong.push_back(std::string(id) + "=" + std::to_string(v));
    }
    return wrong;
}

// A host shows, and writes back, what the instance holds after a restore and after a preset load;
// the restore or load changed most parameters, so the check is not of the initial values.
TEST_F(StateTest, HostParametersReportRestoredAndLoadedValues) {
    editEveryParameter(*plugin);
    StoredChunk state = save(*plugin);
    std::vector<float> edited(plugin->getCore()->getParameterValues(), plugin->getCore()->getParameterValues() + PluginBase::kParameterCount);
    Preset preset;
    // The preset carries the same values as the saved state, so all three ways should end in the
    // same sound settings.
    preset.setAllParameters(edited.data());

    enum Way { kRestore, kPresetLoaded, kEditorLoad };
    for (Way way : {kRestore, kPresetLoaded, kEditorLoad}) {
        auto fresh = host.makeInstance();
        // A copy, because the pointers lead to the core's current values, which the load is about
        // to change.
        const std::vector<float> initial(fresh->getCore()->getParameterValues(),
                                         fresh->getCore()->getParameterValues() + PluginBase::kParameterCount);
        PluginBase& core = *fresh->getCore();
        if (way == kRestore) {
            // No idle call follows on this way, so the host's values must be right as soon as
            // SetChunk returns.
            ASSERT_EQ(fresh->SetChunk(kPluginChunk, state.get()), kAaxOk);
        } else if (way == kPresetLoaded) {
            OnPresetLoadedEvent loaded(&preset);
            core.process(&loaded);
            fresh->onIdle();
        } else {
            // The editor's path: the bank takes the preset and the engine reloads on the audio thread.
            core.getBank()->loadPreset(&preset, false);
            core.postFromUI({FromUIType::ReloadParameters, 0, 0.0});
            // The posted message is taken up during rendering, so one short block has to run
            // before the idle call.
            host.render(*fresh, 64);
            fresh->onIdle();
        }
        int changed = 0;
        for (int i = 0; i < PluginBase::kParameterCount; ++i) changed += core.getParameter(i) != initial[size_t(i)];
        // Without this, a load that did nothing would pass, as host and core would still agree on
        // the initial values.
        EXPECT_GT(changed, 600) << way;
        const auto wrong = hostDisagreements(*fresh);
        // The message is evaluated only on failure, so front() is never called on an empty list.
        EXPECT_TRUE(wrong.empty()) << way << ": " << wrong.size() << " parameters, first " << wrong.front();
        // Writing the shown values back, as an automation pass does, changes nothing.
        const std::vector<float> before(core.getParameterValues(), core.getParameterValues() + PluginBase::kParameterCount);
        for (int i = 0; i < PluginBase::kParameterCount; ++i) {
            double v = 0;
            fresh->parameterValue(fresh->getParameterId(i), &v);
            fresh->UpdateParameterNormalizedValue(fresh->getParameterId(i), v, kAaxFromParameter);
        }
        // Exact equality, so even a rounding step in the trip to the host and back would fail.
        EXPECT_EQ(std::vector<float>(core.getParameterValues(), core.getParameterValues() + PluginBase::kParameterCount), before) << way;
    }
}

}  // namespace
