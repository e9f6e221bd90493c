// Numbers in files do not depend on the process's locale: a host may set a comma-decimal
// LC_NUMERIC, and presets, the configuration and the tuning state must still be written with '.'
// and read back the same.
#include "core/AIParams.h"
#include "core/Config.h"
#include "core/ParameterIndexes.h"
#include "core/SaleNoticeService.h"
#include "core/WorkspacePath.h"
#include "platform/kit/Json.h"
#include "platform/kit/NumberText.h"
#include "storage/Bank.h"
#include "storage/MicrotuningState.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "storage/ScalaDataHolder.h"
#include "support/TempDir.h"
#include "support/TestProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zelvo::test::TempDir;
using zelvo::test::UserDataScope;

bool hasCommaDecimal(const char* name) {
    locale_t l = newlocale(LC_NUMERIC_MASK, name, locale_t(0));
    if (!l) return false;
    const bool comma = std::string(nl_langinfo_l(RADIXCHAR, l)) == ",";
    freelocale(l);
    return comma;
}

// Compiles de_DE into a private folder with localedef (from Debian's locales package) and points
// LOCPATH at it, for machines that have no comma-decimal locale installed.
bool generateGermanLocale(const fs::path& folder) {
    const std::string output = (folder / "de_DE.UTF-8").string();
    std::vector<std::string> args = {"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", output};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return hasCommaDecimal("de_DE.UTF-8");
}

// The name of a locale whose decimal point is a comma, or "" when none can be had.
const std::string& commaLocale() {
    static TempDir generated;
    static const std::string name = [] {
        for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
            if (hasCommaDecimal(candidate)) return std::string(candidate);
        return generateGermanLocale(generated.path()) ? std::string("de_DE.UTF-8") : std::string();
    }();
    return name;
}

// Every test runs with the comma locale in LC_NUMERIC, as a host could leave it.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (commaLocale().empty()) {
            // The README's set-up installs localedef: under CI its absence fails the run.
            ASSERT_FALSE(zelvo::test::underCi()) << "under CI this test may not skip: no comma-decimal locale could be made";
            GTEST_SKIP() << "no comma-decimal locale could be made (localedef missing?)";
        }
        ASSERT_NE(std::setlocale(LC_NUMERIC, commaLocale().c_str()), nullptr);
        // Proof that the locale is in force: the C library itself now writes a comma.
        char text[16];
        std::snprintf(text, sizeof text, "%g", 0.5);
        ASSERT_STREQ(text, "0,5");
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(LocaleTest, NumberTextWritesAndReadsTheDotForm) {
    struct Case {
        double value;
        const char* text;
    };
    for (Case c : {Case{50.0, "50"}, Case{0.1, "0.1"}, Case{33.333333, "33.3333"}, Case{1234567.0, "1.23457e+06"},
                   Case{-0.5, "-0.5"}, Case{0.00001234, "1.234e-05"}, Case{0.0, "0"}}) {
        EXPECT_EQ(doubleToText(c.value), c.text);
        EXPECT_NEAR(textToDouble(c.text), c.value, std::abs(c.value) * 1e-5) << c.text;
    }
    char* end = nullptr;
    const char* text = "  -2.25x";
    EXPECT_DOUBLE_EQ(textToDouble(text, &end), -2.25);
    EXPECT_EQ(end, text + 7);
    EXPECT_FLOAT_EQ(textToFloat("0.75"), 0.75f);
    EXPECT_EQ(textToDouble("abc", &end), 0.0);
    EXPECT_EQ(*kit::jsonNumberFromText("0.25"), nlohmann::ordered_json(0.25));
}

TEST_F(LocaleTest, PresetFileRoundTripKeepsDecimals) {
    TempDir dir;
    Bank bank;
    bank.initPresets();
    Preset preset;
    for (int i = 0; i < 725; ++i) preset.setParameter(i, bank.getDefaultValue(i));
    preset.setParameter(P::flt1_cut, 0.123456f);
    preset.setParameter(P::flt1_res, 0.5f);
    preset.setParameter(P::osc1_wave, 0.00001234f);
    const std::string path = (dir / "Comma.zvp2").string();
    ASSERT_TRUE(writePresetFile(path, preset, bank));
    const std::string text = zelvo::test::readFile(path);
    EXPECT_NE(text.find("0.123456"), std::string::npos);
    EXPECT_NE(text.find("1.234e-05"), std::string::npos);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 1; i + 1 < text.size(); ++i)   // no decimal comma anywhere
        ASSERT_FALSE(text[i] == ',' && digit(text[i - 1]) && digit(text[i + 1])) << text.substr(i - 1, 3);

    std::string error;
    auto back = readPresetFile(path, bank, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_FLOAT_EQ(back->getParameters()[P::flt1_cut], 0.123456f);
    EXPECT_FLOAT_EQ(back->getParameters()[P::flt1_res], 0.5f);
    EXPECT_FLOAT_EQ(back->getParameters()[P::osc1_wave], 0.00001234f);
}

TEST_F(LocaleTest, ConfigRoundTripKeepsTheAiWeight) {
    UserDataScope scope;
    // A recent sale-check time, so that loading starts no online check.
    fs::create_directories(scope.appData() / "TovlinDarir");
    zelvo::test::writeFile(scope.appData() / "TovlinDarir" / "zelvo_config.json",
                           "{\"sale_check_time\":" + std::to_string(static_cast<long long>(std::time(nullptr))) + "}");
    {
        Config config;
        config.load(true);
        config.saleCheckTime = std::time(nullptr);
        AIParams ai(WorkspacePath("AI", false), "v2", "m", "c", 8, 1, 2, 3, 255, "warm", "pad", 37.5);
        config.setAiParams(ai);
        ASSERT_TRUE(config.save());
        const std::string text = zelvo::test::readFile(config.configFilePath);
        EXPECT_NE(text.find("37.5"), std::string::npos);
        EXPECT_EQ(text.find("37,5"), std::string::npos);
    }
    Config config;
    ASSERT_TRUE(config.load(true));
    EXPECT_DOUBLE_EQ(config.aiParams.weight, 37.5);
    setSaleNoticeService(nullptr);
}

TEST_F(LocaleTest, TuningStateAndScalaFilesKeepCents) {
    MicrotuningState state;
    const std::string scala = "Comma test\n3\n701.955\n350.5\n2/1\n";
    ScalaDataHolder holder(&state);
    ASSERT_TRUE(holder.loadData(scala.data(), scala.size(), 0, 1, "/scales/c.scl")) << holder.lastError();
    ASSERT_EQ(state.getEntryCount(), 3);
    EXPECT_DOUBLE_EQ(state.getEntries()[0].cents, 701.955);
    EXPECT_DOUBLE_EQ(state.getEntries()[1].cents, 350.5);
    const std::string json = state.toJson();
    EXPECT_NE(json.find("701.955"), std::string::npos);
    MicrotuningState back;
    ASSERT_TRUE(back.fromJson(json));
    EXPECT_EQ(back.getEntries(), state.getEntries());
    // Cents written as text by an older writer are read with '.' too.
    ASSERT_TRUE(back.fromJson(R"({"microtuning":[{"type":0,"rat":"12.5"}],"ref_note":69,"a4_freq":4})"));
    EXPECT_DOUBLE_EQ(back.getEntries().at(0).cents, 12.5);
}

}  // namespace
