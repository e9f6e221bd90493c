/*
 * Tests the lookups that walk the AI catalogue from net to model, timbre, mode and corrector. A
 * catalogue has to be loaded from configuration text first; text without a usable "ai" object
 * loads the built-in data, which the first test checks, while the second loads a small catalogue
 * of its own and then falls back again.
 */
#include "online/AIModelCatalogue.h"

#include <gtest/gtest.h>

using Names = std::vector<std::string>;

TEST(AIModelCatalogue, BuiltInCatalogue) {
    AIModelCatalogue c;
    c.loadFromConfigurationText("{}");
    EXPECT_EQ(c.catalogueNetNames(), Names{"TS-AI 1.0"});
    EXPECT_EQ(c.catalogueModelNames("TS-AI 1.0"), (Names{"Brevolant 2023", "Brevolant 2024", "Large 2024", "Hybrid 2024"}));
    EXPECT_EQ(c.catalogueTimbreNames("TS-AI 1.0", "Hybrid 2024"),
              (Names{"Acid", "Atmos", "Bass", "Bell", "Key", "Lead", "Pad", "Pluck", "Seq", "Synth"}));
    EXPECT_EQ(c.catalogueTimbreNames("TS-AI 1.0", "Large 2024"),
              (Names{"Bass", "Lead", "Pad", "Pluck", "Key", "Synth", "FX", "Drum"}));
    EXPECT_EQ(c.catalogueModeNames("TS-AI 1.0", "Large 2024", "Drum"),
              (Names{"Clap", "Cymbal", "Hi-hat", "Kick", "Percussion 1", "Percussion 2", "Snare", "Tom-tom"}));
    // This model has no Drum timbre: an unknown name on the path gives an empty list, not a
    // failure.
    EXPECT_TRUE(c.catalogueModeNames("TS-AI 1.0", "Hybrid 2024", "Drum").empty());
    EXPECT_EQ(c.catalogueModeNames("TS-AI 1.0", "Brevolant 2023", "Pad"), (Names{"Crazy", "Experimental", "Normal"}));
    EXPECT_EQ(c.catalogueModeNames("TS-AI 1.0", "Hybrid 2024", "Synth"), (Names{"Modern", "Vintage"}));
    EXPECT_EQ(c.catalogueCorrectorNames("TS-AI 1.0", "Large 2024", "FX", "Polished"), (Names{"Off", "Normal"}));
    EXPECT_EQ(c.catalogueModelDescription("TS-AI 1.0", "Large 2024"),
              "Comprehensive model for wider range of sound categories such as FX and Drums.\n"
              "Included timbres: Bass, Lead, Pad, Pluck, Key, Synth, FX, Drum.");
    EXPECT_EQ(c.catalogueTimbreDescription("TS-AI 1.0", "Large 2024", "Bass"),
              "Bass timbre generates deep and resonant low-frequency oriented tones.");
    EXPECT_EQ(c.catalogueModeDescription("TS-AI 1.0", "Large 2024", "Bass", "Normal"),
              "Normal is the default mode with tuned parameters and subtle alteration.");
    // The quotes keep the dot inside "1.0" from splitting the name; the unquoted dot before
    // "nothing" in the next check does separate two path steps.
    EXPECT_EQ(jsonMemberNames(c.document(), "\"TS-AI 1.0\""), (Names{"models", "corrections"}));
    EXPECT_TRUE(jsonMemberNames(c.document(), "\"TS-AI 1.0\".nothing").empty());
}

TEST(AIModelCatalogue, ServiceConfigurationReplacesTheBuiltInOne) {
    AIModelCatalogue c;
    c.loadFromConfigurationText(
        R"({"ai":{"filename":"x","Net 2":{"models":{"M":{"timbres":{"T":{"modes":{"Md":{"correctors":{"C":{}}}}}}}}}}})");
    // Every member of "ai" counts as a net name, even "filename", whose value is a string and not
    // an object.
    EXPECT_EQ(c.catalogueNetNames(), (Names{"filename", "Net 2"}));
    EXPECT_EQ(c.catalogueCorrectorNames("Net 2", "M", "T", "Md"), Names{"C"});
    // A description that the configuration leaves out reads as an empty string.
    EXPECT_EQ(c.catalogueModelDescription("Net 2", "M"), "");
    // Not JSON, no "ai" member, and an "ai" that is no object. The same catalogue object is loaded
    // again each time, so this also shows that "Net 2" does not linger after a fallback.
    for (const char* text : {"not json", R"({"other":1})", R"({"ai":"text"})"}) {
        c.loadFromConfigurationText(text);
        EXPECT_EQ(c.catalogueNetNames(), Names{"TS-AI 1.0"}) << text;
    }
}
