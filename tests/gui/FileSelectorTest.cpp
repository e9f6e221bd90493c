// The desktop's file chooser as the selectors start it: a stand-in zenity on PATH records the
// arguments it was given and answers with a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/CNewFileSelector.h"

namespace {

struct FakeZenity {
    std::string dir = testing::TempDir() + "/fake-zenity";
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    FakeZenity() {
        mkdir(dir.c_str(), 0700);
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
