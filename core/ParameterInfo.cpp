/*
 * Holds one parameter's definition and its current value. define and defineContinuous fill in the
 * definition and end in setValue, which limits the value by the word list and raises the smoothing
 * flag. formatValue turns a value into text in the record's own buffer.
 */
#include "core/ParameterInfo.h"

#include "core/ParameterEncoding.h"

#include <cstring>

ParameterInfo::ParameterInfo()
    : value(0.0f), name{}, label(""), words(nullptr), steps(0), smoothing(0.0f), text{}, wordCount(0),
      index(0), smoothingPending(false), samples(nullptr), coefficient(0.0f), smoothedValue(0.0f),
      heldValue(0.0f), sampleCount(0) {
    setName("undef");
}

ParameterInfo::~ParameterInfo() { delete[] samples; }

void ParameterInfo::setName(const char* newName) {
    std::strncpy(name, newName ? newName : "", kNameSize - 1);
    name[kNameSize - 1] = '\0';
}

void ParameterInfo::define(int defaultIndex, const char* newName, const char* newWords, int newSteps,
                           float newSmoothing) {
    setName(newName);
    words = newWords;
    steps = newSteps;
    smoothing = newSmoothing;
    label = "";
    wordCount = countValuePositions(newWords);
    // Runs last because the encoding and setValue both need words, steps and wordCount: position 3
    // of a 1000-step list is stored as about 0.003003.
    setValue(newWords ? encodeStepIndex(defaultIndex, steps, wordCount) : 0.0f);
}

// words, steps and wordCount are left alone, so the record must not have been stepped before.
float ParameterInfo::defineContinuous(float initialValue, const char* newName, float newSmoothing) {
    setName(newName);
    smoothing = newSmoothing;
    label = "";
    return setValue(initialValue);
}

void ParameterInfo::compactStateList(std::string& out) const { out = ::compactStateList(words); }

float ParameterInfo::setValue(float x) {
    if (!words) x = limitContinuousValue(x);
    else {
        int position = 0;
        x = limitSteppedValue(x, steps, wordCount, &position);
        index = position;
    }
    if (smoothing > 0.0f) smoothingPending = true;
    value = x;
    return x;
}

const char* ParameterInfo::formatValue(float x, const std::map<int, int>* map) {
    return formatParameterText(words, steps, wordCount, x, map, text, kTextSize);
}
