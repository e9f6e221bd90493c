#pragma once
// A preset tried as a player tries it in a shop: its category's phrase, that phrase again with the
// mod wheel up and with each macro turned to its other end, one note soft and hard, and the phrase
// every preset is compared on. Each render is measured once (SoundMeasures.h) and dropped.
#include <string>

#include "tools/factorygen/SoundMeasures.h"

namespace audition {

struct Tryout {
    Heard rest;             // the category's phrase as the preset stands
    Heard compared;         // the Keys phrase (the same render as rest for a Keys preset)
    Heard wheel;            // rest with the mod wheel at 127
    Heard macro[4];         // rest with macro k at its other end
    float macroFrom[4] = {}, macroTo[4] = {};
    double wheelDifferenceDb = 0.0, macroDifferenceDb[4] = {};   // against rest (differenceDb)
    Heard soft, hard;       // velocityNote at 40 and at 120
    Stereo restSamples;     // the render of rest, when asked for
};

// The macro's other end: 1 from a value under one half, else 0.
float otherEnd(float value);

// Tries the preset of values[0..724] (normalised) as its category is played.
Tryout tryout(const float* values, const std::string& category, bool keepRest = false);

// Only the category's phrase and the compared phrase (for the level and the distance).
Tryout tryoutPhrases(const float* values, const std::string& category);

}  // namespace audition
