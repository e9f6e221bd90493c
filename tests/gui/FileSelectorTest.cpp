// The desktop's file chooser as the selectors start it: a stand-in zenity on PATH records the
// arguments it was given and answers with a file. Each stand-in lives in a folder of its test's own
// (mkdtemp), so suites run at once never share one, and no other user's folder comes first on PATH.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/CNewFileSelector.h"
#include "platform/os/OpenExternal.h"
#include "platform/os/UserWaits.h"
#include "support/HangBound.h"
#include "support/TempDir.h"

namespace {

struct FakeZenity {
    zelvo::test::TempDir folder;
    std::string dir = folder.path().string();
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    FakeZenity() {
        const std::string script = dir + "/zenity";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir << "/args\"\necho /tmp/picked.zvp2\n";
        chmod(script.c_str(), 0700);
        setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    }
    ~FakeZenity() { setenv("PATH", oldPath.c_str(), 1); }
    std::vector<std::string> filters() const {
        std::ifstream in(dir + "/args");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("--file-filter=", 0) == 0) out.push_back(line.substr(14));
        return out;
    }
};

}  // namespace

// zenity opens on its first filter: an open dialog for several kinds starts on all of them.
TEST(FileSelector, AnOpenDialogForSeveralKindsStartsOnAllOfThem) {
    FakeZenity zenity;
    CNewFileSelector::setRunner(nullptr);  // the real runner: zenity by exec
    CNewFileSelector* open = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    open->addFileExtension({"Zelvo Preset (*.zvp2)", "zvp2"});
    open->addFileExtension({"Zelvo Legacy Bank (*.zvk)", "zvk"});
    open->addFileExtension({"Orvanta Patches Archive (*.ovpatch.zip)", "ovpatch.zip"});
    ASSERT_TRUE(open->runModal());
    EXPECT_STREQ(open->getSelectedFile(0), "/tmp/picked.zvp2");
    open->forget();
    const std::vector<std::string> filters = zenity.filters();
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[0], "All supported files | *.zvp2 *.zvk *.ovpatch.zip");
    EXPECT_EQ(filters[1], "Zelvo Preset (*.zvp2) | *.zvp2");
    EXPECT_EQ(filters[3], "Orvanta Patches Archive (*.ovpatch.zip) | *.ovpatch.zip");

    // One kind, or a file to save as one kind: nothing to combine.
    for (auto style : {CNewFileSelector::kSelectFile, CNewFileSelector::kSelectSaveFile}) {
        CNewFileSelector* s = CNewFileSelector::create(nullptr, style);
        s->addFileExtension({"PNG image", "png"});
        if (style == CNewFileSelector::kSelectSaveFile) s->addFileExtension({"Zelvo Legacy Bank (*.zvk)", "zvk"});
        s->runModal();
        s->forget();
        const std::vector<std::string> f = zenity.filters();
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f[0].rfind("All", 0), std::string::npos) << f[0];
    }
}

// A chooser or a question the desktop shows is a wait for the user; a program that must stop ends it
// as a cancel (a chooser: nothing chosen, a question: not yes) and the program it started is gone.
TEST(FileSelector, AChooserOrQuestionEndsAsCancelledWhenTheProgramMustStop) {
    const zelvo::test::TempDir folder;
    const std::string dir = folder.path().string();
    const std::string never = dir + "/never", pidFile = dir + "/pid";
    ASSERT_EQ(mkfifo(never.c_str(), 0600), 0);
    // Answers after 30 s, as a user who has walked away: a file chosen, a question said yes to. The
    // wait is the shell's own read, so the process started is the one that waits.
    const std::string script = dir + "/zenity";
    std::ofstream(script) << "#!/bin/bash\necho $$ > \"" << pidFile << ".new\"; mv \"" << pidFile << ".new\" \"" << pidFile
                          << "\"\nread -t 30 line <> \"" << never << "\"\necho /tmp/picked.zvp2\n";
    chmod(script.c_str(), 0700);
    struct SearchPath {  // the stand-in first; the old PATH comes back however the test ends
        std::string old = getenv("PATH") ? getenv("PATH") : "";
        explicit SearchPath(const std::string& first) { setenv("PATH", (first + ":" + old).c_str(), 1); }
        ~SearchPath() { setenv("PATH", old.c_str(), 1); }
    } searchPath(dir);
    CNewFileSelector::setRunner(nullptr);  // the real runner: zenity by exec

    struct Case {
        const char* what;
        std::function<bool()> answeredYes;
    };
    const Case cases[] = {
        {"a chooser", [] {
             CNewFileSelector* open = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
             const bool chosen = open->runModal();
             open->forget();
             return chosen;
         }},
        {"a question", [] { return os::runProgram({"zenity", "--question", "--text=Replace it?"}) == 0; }},
    };
    for (const Case& c : cases) {
        unlink(pidFile.c_str());
        // Ended once the program is up; the bound only keeps a broken test from hanging.
        std::thread stopper([&] {
            for (int i = 0; i < zelvo::test::kHangSeconds * 50 && access(pidFile.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            os::endUserWaits();
        });
        const bool yes = c.answeredYes();
        stopper.join();
        os::resumeUserWaits();
        EXPECT_FALSE(yes) << c.what;
        std::ifstream in(pidFile);
        pid_t pid = 0;
        ASSERT_TRUE(in >> pid) << c.what << ": the stand-in never started";
        // Ended and reaped: no such process is left.
        EXPECT_EQ(kill(pid, 0), -1) << c.what;
        EXPECT_EQ(errno, ESRCH) << c.what;
    }
}
