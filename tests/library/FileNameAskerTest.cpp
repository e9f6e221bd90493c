// The file-name question as the toolkit's file selector shows it, and the answer back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "library/FileNameAsker.h"
#include "platform/gui/CNewFileSelector.h"

namespace {

// Checks how a FileNameQuestion reaches the toolkit's file selector and how the picked paths come
// back. A runner installed on CNewFileSelector takes the place of the dialog: it copies what the
// selector holds into a Shown and returns a prepared choice. The runner is static state shared by
// both tests, so it is cleared after each question, and the second test clears it again to reach
// the path where a selector program is looked for.
struct Shown {
    CNewFileSelector::Style style;
    std::string title, defaultName, folder;
    std::vector<std::string> extensions;
};

TEST(FileNameAsker, TheSelectorShowsTheQuestionAndHandsBackTheChoice) {
    struct Case {
        FileNameQuestion question;
        std::vector<std::string> picked;
        CNewFileSelector::Style style;
    };
    FileNameQuestion open;
    open.title = "Select files to import";
    open.multiple = true;
    open.types = {{"Zelvo Preset (*.zvp2)", "zvp2"}, {"Zelvo Legacy Bank (*.zvk)", "zvk"}};
    FileNameQuestion save;
    save.save = true;
    save.title = "Select output file name";
    save.defaultName = "Lead";
    save.initialFolder = "/tmp/Leads";
    save.types = {{"Zelvo Preset (*.zvp2)", "zvp2"}};
    // Two picks in the first case show that number and order survive. The third repeats the save
    // question with an empty choice, which must come back as an empty answer.
    const Case cases[] = {
        {open, {"/a/one.zvp2", "/a/two.zvk"}, CNewFileSelector::kSelectFile},
        {save, {"/b/Lead.zvp2"}, CNewFileSelector::kSelectSaveFile},
        {save, {}, CNewFileSelector::kSelectSaveFile},  // cancelled
    };
    for (const Case& c : cases) {
        // Value-initialised, so the style has a defined value even if the runner is not called.
        Shown shown{};
        CNewFileSelector::setRunner([&](const CNewFileSelector& selector) {
            shown = {selector.getStyle(), selector.getTitle(), selector.getDefaultSaveName(),
                     selector.getInitialDirectory(), {}};
            for (const auto& e : selector.getExtensions()) shown.extensions.push_back(e.description + "|" + e.extension);
            return c.picked;
        });
        const std::vector<std::string> answer = FileSelectorAsker(nullptr).askFileNames(c.question);
        // The runner refers to locals of this pass. Clearing it before the checks matters because
        // a failing ASSERT_EQ leaves the test at once and would otherwise leave those references
        // dangling.
        CNewFileSelector::setRunner(nullptr);
        EXPECT_EQ(answer, c.picked) << c.question.title;
        EXPECT_EQ(shown.style, c.style);
        EXPECT_EQ(shown.title, c.question.title);
        EXPECT_EQ(shown.defaultName, c.question.defaultName);
        EXPECT_EQ(shown.folder, c.question.initialFolder);
        // The sizes must agree before the loop below may index both lists.
        ASSERT_EQ(shown.extensions.size(), c.question.types.size());
        for (std::size_t i = 0; i < c.question.types.size(); ++i)
            EXPECT_EQ(shown.extensions[i], c.question.types[i].description + "|" + c.question.types[i].extension);
    }
}

// Without a selector program nothing is asked: the teller says what is missing, and when it has no box
// to show it in the words still reach stderr.
TEST(FileNameAsker, WithoutASelectorProgramTheUserIsTold) {
    CNewFileSelector::setRunner(nullptr);
    struct SearchPath {  // no zenity there
        // Read before the constructor body replaces PATH, and kept as a copy because setenv may
        // invalidate the pointer from getenv. The destructor restores it on an early return as
        // well.
        std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
        SearchPath() { setenv("PATH", testing::TempDir().c_str(), 1); }
        ~SearchPath() { setenv("PATH", saved.c_str(), 1); }
    } searchPath;
    FileNameQuestion question;
    question.title = "Select files to import";
    // The teller's return value says whether the user saw the message: true must keep stderr
    // quiet, false must send the words there.
    for (const bool shown : {true, false}) {
        std::vector<std::string> told;
        testing::internal::CaptureStderr();
        const std::vector<std::string> answer = FileSelectorAsker(nullptr, [&](const std::string& text) {
                                                    told.push_back(text);
                                                    return shown;
                                                }).askFileNames(question);
        // Ends the capture before the first ASSERT, so a failure does not leave stderr redirected.
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(answer.empty());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told.front().find("zenity"), std::string::npos);
        // Covers both passes in one comparison: the word is on stderr exactly when the teller
        // returned false.
        EXPECT_EQ(console.find("zenity") != std::string::npos, !shown) << console;
    }
}

}  // namespace
