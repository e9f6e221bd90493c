/*
 * Checks the conversion of presets to and from the XML patch format of a sibling product. Export
 * turns the first 720 parameters into Value elements, with some names changed and each filter's
 * type and mode merged into one number; import goes the other way and fills the rest from the
 * bank's defaults. Tables decide the form of a value: booleans become true or false, stepped
 * parameters an option index, and the remaining ones a plain number. Each test gets a fresh Bank
 * from the fixture, and both directions of the conversion are given that bank.
 */
#include "core/ParameterIndexes.h"
#include "platform/kit/XmlDocument.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/SiblingPatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using zelvo::test::TempDir;
namespace fs = std::filesystem;

const std::string kFixtures = std::string(ZELVO_TEST_DATA) + "/storage/sibling/";

// Holds the bank that names are looked up in and builds small patch texts, so that a test can
// state one property and the number it should become. The bank is made anew in SetUp, so a change
// in one test cannot reach the next.
class SiblingPatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        bank = std::make_unique<Bank>();
        bank->initPresets();
    }
    // Searches by name so that tests do not depend on parameter positions. An unknown name is
    // recorded as a failure but does not stop the test: the caller goes on with index 0, so later
    // messages may speak of the wrong parameter.
    int indexOf(const std::string& name) const {
        for (int i = 0; i < Bank::kParameterCount; ++i)
            if (bank->getParameterName(i) == name) return i;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    // A patch text with the given Value elements inside the product's object.
    static std::string patch(const std::string& values) {
        return "<JukeboxPatch><Properties deviceProductID=\"com.tovlinDarir.Orvanta\">"
               "<Object name=\"custom_properties\">" +
               values + "</Object></Properties></JukeboxPatch>";
    }
    static std::string value(const std::string& property, const std::string& type, const std::string& text) {
        return "<Value property=\"" + property + "\" type=\"" + type + "\">" + text + "</Value>";
    }
    // The text of the Value element for property in an exported patch; "<absent>" when none.
    static std::string exportedText(const std::string& text, const std::string& property) {
        kit::XmlDocument doc;
        EXPECT_TRUE(doc.loadText(text));
        const kit::XmlNode object =
            doc.root().findChild("Properties").findChild("Object", "name", "custom_properties");
        const kit::XmlNode found = object.findChild("Value", "property", property);
        return found ? found.text() : "<absent>";
    }
    Preset importText(const std::string& values, bool* answer = nullptr) {
        Preset preset;
        const bool ok = importSiblingPatchText(patch(values), "Imported", preset, *bank);
        if (answer) *answer = ok;
        return preset;
    }
    std::unique_ptr<Bank> bank;
};

TEST_F(SiblingPatchTest, TablesHoldTheirRowsExpanded) {
    const auto stepped = siblingSteppedParameters();
    EXPECT_EQ(stepped.at("mode"), 6);
    EXPECT_EQ(stepped.at("osc4_wave"), 49);
    EXPECT_EQ(stepped.at("slot15_Trg4"), 30);
    EXPECT_EQ(stepped.at("arp_note16"), 49);
    EXPECT_EQ(stepped.at("lfo3_target2"), 221);
    EXPECT_EQ(stepped.count("slot16_Src1"), 0u);
    // The sums count expanded names: 5 + 60 + 7 + 90 + 8 + 5 + 16 + 2 = 193 here, 39 for the
    // special ones and 97 for the booleans. A parameter added to a table needs its sum changed
    // too.
    EXPECT_EQ(stepped.size(), 5u + 4 * 15 + 7 + 15 * 6 + 2 * 4 + 5 + 16 + 2);
    const auto special = siblingSpecialParameters();
    EXPECT_EQ(special.size(), 1u + 4 * 5 + 16 + 2);
    // Special names only choose another scale for the option index, so each must have an option
    // count in the stepped table.
    for (const auto& name : special) EXPECT_EQ(stepped.count(name), 1u) << name;
    const auto booleans = siblingBooleanParameters();
    EXPECT_TRUE(booleans.count("stp2_hold16") && booleans.count("arp_hold1") && booleans.count("soft"));
    EXPECT_EQ(booleans.size(), 6u * 4 + 15 + 3 * 2 + 32 + 1 + 16 + 3);
    // Every name of the tables is one of this synthesizer's parameters.
    for (const auto& [name, k] : stepped) indexOf(name);
    for (const auto& name : booleans) indexOf(name);
}

TEST_F(SiblingPatchTest, ExportThenImportKeepsEveryExportedValue) {
    Preset original;
    // Multiples of 0.618 without their whole part spread over 0 to 1 in no simple pattern, so
    // neighbouring parameters get clearly different values and a mix-up of two would show. The
    // values are the same in every run.
    for (int i = 0; i < Bank::kParameterCount; ++i) original.setParameter(i, float(std::fmod(i * 0.6180339887, 1.0)));
    // Import limits values to the parameter ranges, so the originals are limited first; otherwise
    // a correct round trip would look like a loss.
    original.clampToParameterRanges(*bank);
    // Filter types with modes they have (an impossible mode is clamped on export).
    original.setParameter(P::flt1_type, 4 * 0.001001001f);  // Scorpio
    original.setParameter(P::flt1_mode, 5 * 0.001001001f);  // mode 5
    original.setParameter(P::flt2_type, 6 * 0.001001001f);  // Shaper
    original.setParameter(P::flt2_mode, 1 * 0.001001001f);

    std::string text;
    ASSERT_TRUE(exportSiblingPatch(original, *bank, text));
    Preset back;
    back.setNameString("old");
    ASSERT_TRUE(importSiblingPatchText(text, "Round Trip", back, *bank));
    EXPECT_STREQ(back.getName(), "Round Trip");

    const auto stepped = siblingSteppedParameters();
    const auto special = siblingSpecialParameters();
    const auto booleans = siblingBooleanParameters();
    int compared = 0;
    for (int i = 0; i < 720; ++i) {
        const std::string name = bank->getParameterName(i);
        const double a = original.getParameters()[i], b = back.getParameters()[i];
        if (booleans.count(name)) {
            // Only zero or not zero survives in a boolean: 0.6 is exported as true and comes back
            // as 1.
            EXPECT_EQ(a != 0, b != 0) << name;
        } else if (stepped.count(name)) {
            // The sibling has fewer options for some of ours (modulation targets, reverb modes):
            // indexes beyond its range come back as its last option.
            const int k = stepped.at(name);
            const double scale = special.count(name) ? k - 0.01 : 999.99;
            // Stepped values are compared by option index. With 6 options, 0.618 gives int(617.99)
            // = 617, limited to 5; import returns 5/999, which gives int(5.005) = 5 as well.
            // Special ones spread their options over the whole range: with 49 options, 0.5 gives
            // int(24.495) = 24.
            EXPECT_EQ(std::min(int(a * scale), k - 1), int(b * scale)) << name << " " << a << " " << b;
        } else {
            // The text carries six significant digits, so 1/3 comes back as 0.333333; the
            // tolerance therefore grows with the value.
            EXPECT_NEAR(a, b, std::max(1e-6, std::fabs(a) * 5e-6)) << name;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 720);
    // Not exported: 720 and up come back as the bank's defaults.
    for (int i = 720; i < Bank::kParameterCount; ++i) EXPECT_EQ(back.getParameters()[i], bank->getDefaultValue(i));
}

TEST_F(SiblingPatchTest, ExportedDocumentHasTheProductsHeadAndOneValuePerParameter) {
    Preset preset;
    std::string text;
    exportSiblingPatch(preset, *bank, text);
    kit::XmlDocument doc;
    ASSERT_TRUE(doc.loadText(text));
    EXPECT_EQ(doc.root().tag(), "JukeboxPatch");
    EXPECT_EQ(doc.root().attribute("version"), "1.0");
    EXPECT_EQ(doc.root().findChild("DeviceNameInEnglish").text(), "Orvanta Synthesizer");
    const kit::XmlNode properties = doc.root().findChild("Properties");
    EXPECT_EQ(properties.attribute("deviceProductID"), "com.tovlinDarir.Orvanta");
    EXPECT_EQ(properties.attribute("deviceVersion"), "1.0.5");
    const auto values = properties.findChild("Object", "name", "custom_properties").children();
    // 720 parameters, minus the four of the two filter pairs, plus one merged element for each
    // pair, gives 718.
    EXPECT_EQ(values.size(), 718u);
    for (const char* absent : {"flt1_type", "flt1_mode", "flt2_mode", "x-comp", "velocity", "flt_rout", "stp1_rep7"})
        EXPECT_EQ(exportedText(text, absent), "<absent>") << absent;
    for (int i = 720; i < Bank::kParameterCount; ++i)
        EXPECT_EQ(exportedText(text, bank->getParameterName(i)), "<absent>") << i;
    EXPECT_EQ(exportedText(text, "stp1_repeat7"), "0");
    EXPECT_EQ(exportedText(text, "stp2_repeat16"), "0");
    EXPECT_NE(exportedText(text, "x_comp"), "<absent>");
    EXPECT_NE(exportedText(text, "out_vel"), "<absent>");
    EXPECT_NE(exportedText(text, "flt_routing"), "<absent>");

    // Appending, not replacing: two documents one after the other.
    exportSiblingPatch(preset, *bank, text);
    std::size_t documents = 0;
    for (std::size_t at = 0; (at = text.find("<JukeboxPatch", at)) != std::string::npos; ++at) ++documents;
    EXPECT_EQ(documents, 2u);
}

TEST_F(SiblingPatchTest, ExportConvertsValuesByTheTables) {
    struct Case {
        std::string parameter;  // our short name
        float value;
        std::string property;  // sibling name
        std::string text;
    };
    const float step = 0.001001001f;
    // eq_band, pitch_shift and arp_note1 use the whole 0 to 1 range instead of this step, so 1.0
    // reaches the last options 2 and 128 of the first two. Plain numbers are written with up to
    // six significant digits, which is why 0.00001 becomes 1e-05.
    const Case cases[] = {
        {"eq_band", 1.0f, "eq_band", "2"},
        {"mode", 5 * step, "mode", "5"},
        {"osc1_mute", 1.0f, "osc1_mute", "true"},
        {"osc1_mute", 0.0f, "osc1_mute", "false"},
        {"x-comp", 0.5f, "x_comp", "0.5"},
        {"velocity", 1.0f / 3, "out_vel", "0.333333"},
        {"stp1_rep7", 0.00001f, "stp1_repeat7", "1e-05"},
        {"pitch_shift", 1.0f, "pitch_shift", "128"},
        {"arp_note1", 0.5f, "arp_note1", "24"},
    };
    for (const Case& c : cases) {
        Preset preset;
        preset.setParameter(indexOf(c.parameter), c.value);
        std::string text;
        exportSiblingPatch(preset, *bank, text);
        EXPECT_EQ(exportedText(text, c.property), c.text) << c.parameter;
    }

    struct FilterCase {
        int type, mode;
        std::string combined;
    };
    // Types share one running index. Import reads 20 as type 5 mode 1, so type 5 begins at 19; its
    // mode 5 is limited to 3 and gives 22. Type 6 begins at 23, so mode 3 is limited to 1 and
    // gives 24. Type 0 ignores its mode, and type 7 is exported as 0.
    const FilterCase filters[] = {
        {0, 3, "0"}, {1, 0, "1"}, {2, 1, "6"}, {4, 5, "18"}, {5, 5, "22"}, {6, 3, "24"}, {7, 0, "0"},
    };
    for (const FilterCase& c : filters) {
        Preset preset;
        preset.setParameter(P::flt2_type, c.type * step);
        preset.setParameter(P::flt2_mode, c.mode * step);
        std::string text;
        exportSiblingPatch(preset, *bank, text);
        EXPECT_EQ(exportedText(text, "flt2_type_mode"), c.combined) << c.type << "/" << c.mode;
    }
}

TEST_F(SiblingPatchTest, ImportConvertsValuesByTheTables) {
    struct Case {
        std::string element;
        std::string parameter;
        float expected;
    };
    const float step = 1.0f / 999.0f;
    // Out-of-range input is pulled in rather than refused: option 9 of mode becomes 5, x_comp 7
    // becomes 1, and nan becomes 0. Numbers are read from the start of the text, so 0.25xyz gives
    // 0.25 and abc gives 0. Booleans compare exactly, so True counts as false.
    const Case cases[] = {
        {value("eq_band", "number", "2"), "eq_band", 1.0f},
        {value("eq_band", "number", "1"), "eq_band", 0.5f},
        {value("mode", "number", "5"), "mode", 5 * step},
        {value("mode", "number", "9"), "mode", 5 * step},
        {value("mode", "number", "-3"), "mode", 0.0f},
        {value("osc2_inv", "boolean", "true"), "osc2_inv", 1.0f},
        {value("osc2_inv", "boolean", "false"), "osc2_inv", 0.0f},
        {value("osc2_inv", "boolean", "True"), "osc2_inv", 0.0f},
        {value("stp1_repeat7", "number", "0.5"), "stp1_rep7", 0.5f},
        {value("stp2_repeat3", "number", "0.125"), "stp2_rep3", 0.125f},
        {value("x_comp", "number", "0.25xyz"), "x-comp", 0.25f},
        {value("x_comp", "number", "abc"), "x-comp", 0.0f},
        {value("x_comp", "number", "7"), "x-comp", 1.0f},
        {value("x_comp", "number", "nan"), "x-comp", 0.0f},
        {value("out_vel", "number", "  +0.75\n"), "velocity", 0.75f},
        {value("flt_routing", "number", "0.5"), "flt_rout", 0.5f},
    };
    for (const Case& c : cases) {
        const Preset preset = importText(c.element);
        EXPECT_FLOAT_EQ(preset.getParameters()[indexOf(c.parameter)], c.expected) << c.element;
    }

    struct FilterCase {
        std::string text;
        int type, mode;
    };
    // Fractions are cut off: 18.9 is read as 18, which is type 4 starting at 13 plus mode 5. 25
    // lies past the last index, 24, and gives type 0 mode 0, as does a negative number.
    const FilterCase filters[] = {
        {"20", 5, 1}, {"25", 0, 0}, {"0", 0, 0}, {"1", 1, 0}, {"13", 4, 0}, {"18.9", 4, 5}, {"24", 6, 1}, {"-4", 0, 0},
    };
    for (const FilterCase& c : filters) {
        const Preset preset = importText(value("flt1_type_mode", "number", c.text));
        EXPECT_FLOAT_EQ(preset.getParameters()[P::flt1_type], c.type * step) << c.text;
        EXPECT_FLOAT_EQ(preset.getParameters()[P::flt1_mode], c.mode * step) << c.text;
    }
    // Our own names of the pair are not imported.
    const Preset own = importText(value("flt1_type", "number", "0.9"));
    EXPECT_EQ(own.getParameters()[P::flt1_type], bank->getDefaultValue(P::flt1_type));
}

TEST_F(SiblingPatchTest, ImportFileTakesTheProductsObjectAndTheFileName) {
    Preset preset;
    preset.setAuthor("keeps");
    std::string error;
    ASSERT_TRUE(importSiblingPatchFile(kFixtures + "Small Lead.ovpatch", preset, *bank, &error)) << error;
    // The name comes from the file name without its ending; the author is not part of the import
    // and stays.
    EXPECT_STREQ(preset.getName(), "Small Lead");
    EXPECT_EQ(preset.getAuthor(), "keeps");
    const float* v = preset.getParameters();
    EXPECT_FLOAT_EQ(v[indexOf("x-comp")], 0.25f);  // not the other product's or object's value
    EXPECT_FLOAT_EQ(v[indexOf("velocity")], 0.75f);  // "string" typed value skipped
    EXPECT_FLOAT_EQ(v[101], 5.0f / 999);
    EXPECT_FLOAT_EQ(v[102], 1.0f / 999);
    EXPECT_FLOAT_EQ(v[indexOf("stp1_rep7")], 0.5f);
    EXPECT_EQ(v[indexOf("osc1_mute")], 1.0f);
    EXPECT_FLOAT_EQ(v[indexOf("mode")], 5.0f / 999);
    EXPECT_FLOAT_EQ(v[indexOf("eq_band")], 0.5f);  // any tag inside the object counts
    for (int i = 720; i < Bank::kParameterCount; ++i) EXPECT_EQ(v[i], bank->getDefaultValue(i));
}

TEST_F(SiblingPatchTest, BadPatchesAreRefusedWithoutTouchingThePreset) {
    TempDir dir;
    const fs::path big = dir / "big.ovpatch";
    // The wrapper comes on top of a full limit of spaces, so this well-formed text can be refused
    // for its size alone.
    zelvo::test::writeFile(big, patch(std::string(kMaxSiblingPatchBytes, ' ')));
    const fs::path broken = dir / "broken.ovpatch";
    // 120 characters end inside the opening Value tag, so the object is opened but never closed.
    zelvo::test::writeFile(broken, patch(value("x_comp", "number", "0.5")).substr(0, 120));
    const std::string paths[] = {(dir / "missing.ovpatch").string(), big.string(), broken.string(), dir.path().string()};
    for (const std::string& path : paths) {
        Preset preset;
        preset.setNameString("untouched");
        preset.setParameter(P::x_comp, 0.123f);
        std::string error;
        EXPECT_FALSE(importSiblingPatchFile(path, preset, *bank, &error)) << path;
        EXPECT_FALSE(error.empty());
        EXPECT_STREQ(preset.getName(), "untouched");
        EXPECT_FLOAT_EQ(preset.getParameters()[P::x_comp], 0.123f);
    }
    for (const std::string& text : {std::string(), std::string("not xml"), std::string("<a><b></a>")}) {
        Preset preset;
        preset.setParameter(P::x_comp, 0.123f);
        EXPECT_FALSE(importSiblingPatchText(text, "x", preset, *bank));
        EXPECT_FLOAT_EQ(preset.getParameters()[P::x_comp], 0.123f);
    }
}

TEST_F(SiblingPatchTest, MissingPropertiesOrObjectLeaveTheDefaults) {
    Preset preset;
    preset.setNameString("before");
    preset.setParameter(P::x_comp, 0.9f);
    const std::string otherProduct =
        "<JukeboxPatch><Properties deviceProductID=\"com.example\"><Object name=\"custom_properties\">" +
        value("x_comp", "number", "0.5") + "</Object></Properties></JukeboxPatch>";
    // Text that is well-formed XML resets the parameters even when the product does not match. The
    // result is therefore false while x_comp has already gone from 0.9 to its default, unlike text
    // that fails to load, which leaves the parameters alone.
    EXPECT_FALSE(importSiblingPatchText(otherProduct, "x", preset, *bank));
    EXPECT_EQ(preset.getParameters()[P::x_comp], bank->getDefaultValue(P::x_comp));
    EXPECT_STREQ(preset.getName(), "before");

    preset.setParameter(P::x_comp, 0.9f);
    const std::string noObject =
        "<JukeboxPatch><Properties deviceProductID=\"com.tovlinDarir.Orvanta\"><Object name=\"x\">" +
        value("x_comp", "number", "0.5") + "</Object></Properties></JukeboxPatch>";
    // A matching product without the expected object counts as success, yet nothing is read from
    // the other object and the name argument is not applied.
    EXPECT_TRUE(importSiblingPatchText(noObject, "x", preset, *bank));
    EXPECT_EQ(preset.getParameters()[P::x_comp], bank->getDefaultValue(P::x_comp));
    EXPECT_STREQ(preset.getName(), "before");
}

}  // namespace
