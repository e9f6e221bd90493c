/*
 * Renders one preset through several phrases and keeps only the measures, with the untouched
 * preset's render as the reference for the wheel and macro differences. tryoutPhrases does just
 * the two unmodified phrases. For Keys both functions copy the first measure instead of rendering
 * the same phrase twice.
 */
#include "tools/factorygen/Tryout.h"

#include <vector>

#include "core/ParameterTable.h"

namespace audition {

// For a value in 0..1 the move is at least half the range: 0.49 goes to 1, 0.5 to 0.
float otherEnd(float value) { return value < 0.5f ? 1.0f : 0.0f; }

Tryout tryoutPhrases(const float* values, const std::string& category) {
    Tryout t;
    const Stereo rest = render(values, categoryPhrase(category));
    t.rest = hear(rest);
    t.compared = category == "Keys" ? t.rest : hear(render(values, categoryPhrase("Keys")));
    return t;
}

Tryout tryout(const float* values, const std::string& category, bool keepRest) {
    Tryout t;
    const Phrase phrase = categoryPhrase(category);
    const Stereo rest = render(values, phrase);
    t.rest = hear(rest);
    t.compared = category == "Keys" ? t.rest : hear(render(values, categoryPhrase("Keys")));
    const Stereo wheel = render(values, categoryPhrase(category, 127));
    t.wheel = hear(wheel);
    t.wheelDifferenceDb = differenceDb(rest, wheel);
    // A working copy, so the caller's array stays untouched.
    std::vector<float> moved(values, values + kParameterCount);
    for (int k = 0; k < 4; ++k) {
        const int index = P::macro1 + k;
        t.macroFrom[k] = values[index];
        t.macroTo[k] = otherEnd(values[index]);
        moved[size_t(index)] = t.macroTo[k];
        const Stereo s = render(moved.data(), phrase);
        t.macro[k] = hear(s);
        t.macroDifferenceDb[k] = differenceDb(rest, s);
        // Put back before the next pass, so each render differs from rest in one macro alone.
        moved[size_t(index)] = values[index];
    }
    t.soft = hear(render(values, velocityNote(category, 40)));
    t.hard = hear(render(values, velocityNote(category, 120)));
    if (keepRest) t.restSamples = rest;
    return t;
}

}  // namespace audition
