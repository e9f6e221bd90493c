// Name and path helpers of the browser, as tables of cases.
#include <gtest/gtest.h>

#include "core/DialogEvents.h"
#include "core/EventBus.h"
#include "library/BrowserText.h"
#include "platform/kit/ArchiveZipReader.h"
#include "support/TempDir.h"

namespace {

// Runs the browser's text helpers over tables of input and expected output, then checks two
// helpers that work on the disk. Those two tests each use their own temporary folder. A failed
// archive open is observed through the event bus, where a recorder subscribed beforehand keeps the
// text and dialog id of the message.
struct TextCase {
    std::string input;
    std::string expected;
};

TEST(BrowserText, SanitizePresetName) {
    // Empty and blank names fall back to "init". Path and wildcard characters each become one
    // underscore, while control characters are dropped without a replacement.
    const TextCase cases[] = {
        {"  ", "init"},
        {"", "init"},
        {"a/b?c", "a_b_c"},
        {"x*y\\z", "x_y_z"},
        {"\t\aLead", "Lead"},            // tab trimmed, then the bell as a control character
        {"Lead\a\r\n", "Lead"},
        {" \x01 Pad", " Pad"},           // blanks are cut only before the control character pass
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // non-ASCII letters at both ends stay
        {"Warm Pad", "Warm Pad"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizePresetName(c.input), c.expected) << "input: " << c.input;
}

TEST(BrowserText, SlashesAndNumberPrefixes) {
    // Runs of either slash collapse to one forward slash, including a leading pair, so "\\server"
    // does not keep its double start.
    const TextCase normalize[] = {{"", ""}, {"///", "/"}, {"a\\\\b//c", "a/b/c"}, {"\\\\server\\x", "/server/x"}};
    for (const auto& c : normalize) EXPECT_EQ(normalizeSlashes(c.input), c.expected) << c.input;

    // At most one separator goes from each end: "//a//" keeps one on both sides.
    const TextCase strip[] = {{"/", ""}, {"\\a\\", "a"}, {"//a//", "/a/"}, {"a", "a"}, {"", ""}};
    for (const auto& c : strip) EXPECT_EQ(stripSlashes(c.input), c.expected) << c.input;

    // In these cases the cut comes only where a dot is followed by a blank, and everything before
    // it goes, as in "Lead 2. Soft". "Pad.Mk2" and "1." have no such place and stay whole.
    const TextCase prefix[] = {
        {"12. Warm Pad", "Warm Pad"}, {"Pad.Mk2", "Pad.Mk2"}, {"1.", "1."},
        {".5 Lead", ".5 Lead"},       {"Lead 2. Soft", "Soft"}, {"No dot", "No dot"},
    };
    for (const auto& c : prefix) EXPECT_EQ(stripNumberPrefix(c.input), c.expected) << c.input;
}

TEST(BrowserText, UniqueFileNameCountsPastTakenNames) {
    zelvo::test::TempDir dir;
    const std::string folder = dir.path().string();
    std::string path, name;
    ASSERT_TRUE(makeUniqueFileName(folder, "init", ".zvp2", path, name));
    EXPECT_EQ(name, "init.zvp2");
    EXPECT_EQ(path, folder + "/init.zvp2");

    // With the plain name and number 1 both taken, the count moves on to 2 and is placed before
    // the extension.
    zelvo::test::writeFile(dir / "init.zvp2", "{}");
    zelvo::test::writeFile(dir / "init (1).zvp2", "{}");
    ASSERT_TRUE(makeUniqueFileName(folder + "//", "init", ".zvp2", path, name));
    EXPECT_EQ(name, "init (2).zvp2");
    EXPECT_EQ(path, folder + "/init (2).zvp2");  // doubled separators collapsed

    // Without an extension, folders count as taken names too.
    std::filesystem::create_directory(dir / "Bank");
    ASSERT_TRUE(makeUniqueFileName(folder, "Bank", "", path, name));
    EXPECT_EQ(name, "Bank (1)");
}

// Copies the text while the event is being processed, so the test does not depend on the event
// living longer. The cast relies on the recorder being subscribed to ShowMessageDialogEvent::kId
// alone.
class MessageRecorder : public IEventProcessor {
public:
    void process(IEvent* event) override {
        auto* box = static_cast<ShowMessageDialogEvent*>(event);
        texts.push_back(*box->getText());
        dialogIds.push_back(box->dialogId);
    }
    std::vector<std::string> texts;
    std::vector<int32_t> dialogIds;
};

TEST(BrowserText, ArchiveThatDoesNotOpenIsReported) {
    zelvo::test::TempDir dir;
    zelvo::test::writeFile(dir / "broken.zip", "not a zip at all");
    EventBus bus;
    MessageRecorder recorder;
    bus.subscribe(ShowMessageDialogEvent::kId, &recorder);
    kit::ArchiveZipReader archive;
    EXPECT_FALSE(openArchiveOrReport(archive, (dir / "broken.zip").string(), bus));
    // Stops the test here if nothing was recorded, because the next lines read element 0.
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0], "Error: Invalid archive file");
    EXPECT_EQ(recorder.dialogIds[0], 0);
}

}  // namespace
