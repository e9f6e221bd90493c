#pragma once

// The engine's rates block: written by the instance core and the render callback between blocks,
// read by every module during a block.
struct EngineRates {
    float sampleRate = 44100.0f;             // Hz
    float inverseRate = 1.0f / 44100.0f;     // seconds per sample
    float rateRatio = 1.0f;                  // 44100 / sampleRate: scales formulas written for 44100 Hz
    float tempo = 120.0f;                    // beats per minute
    float songPosition = 0.0f;               // sixteenth notes
};
