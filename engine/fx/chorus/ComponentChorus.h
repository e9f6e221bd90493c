#pragma once
// The chorus's DSP state: eight 100 ms modulated delay lines (four a side), the input
// conditioning filters, the LFO phases and the ensemble mode's output low-pass.
#include <cstdint>

#include "engine/fx/Component.h"
#include "engine/fx/StateVariableFilter.h"

class ComponentChorus {
public:
    static constexpr int kLinesPerSide = 4;
    static constexpr int kModes = 7;         // "01" .. "06" and "J8"
    static constexpr int kEnsembleMode = 6;  // "J8"
    static constexpr float kLineSeconds = 0.1f;

    // [main thread] Registers the block buffers and the eight delay lines.
    ComponentChorus();
    ComponentChorus(const ComponentChorus&) = delete;
    ComponentChorus& operator=(const ComponentChorus&) = delete;

    // Per-sample parameter blocks of one processed block (values 0..1, delay already through
    // its curve).
    struct Blocks {
        const float* delay;
        const float* feedback;
        const float* rate;
        const float* depth;
        const float* wide;
        const float* hicut;
        const float* lowcut;
        const float* wet;
    };

    // [audio thread] Processes n frames of the pair in place at rate fs (Hz); mode 0-6, above 6
    // as 6.
    void process(int n, float fs, int mode, float* left, float* right, const Blocks& b);
    // [audio thread, panic] Silences the lines and the filters; phases stay.
    void clearTail() {
        component.clearDelayLines();
        hicut.reset();
        lowcut[0] = lowcut[1] = LowCutState{};
        ensembleState[0] = ensembleState[1] = 0.0f;
    }

    Component component;
    float* conditionedLeft = nullptr;
    float* conditionedRight = nullptr;
    float* wetLeft = nullptr;
    float* wetRight = nullptr;
    float* coefficients = nullptr;
    float* lowCutCoefficients = nullptr;
    float* lines[2 * kLinesPerSide] = {};  // 0-3 left, 4-7 right
    int32_t writePosition[2 * kLinesPerSide] = {};
    int32_t wrapLength[2 * kLinesPerSide] = {};

    StateVariableFilter hicut;
    struct LowCutState {
        float band = 0.0f, low = 0.0f;
    } lowcut[2];
    float sharedPhase = 0.0f;                 // modes 0-3
    float voicePhase[kLinesPerSide] = {};     // modes 4-5; voice 0 also drives "J8"
    float ensembleState[2] = {};              // "J8" output low-pass, per side

private:
    static constexpr int kChunk = 128;  // samples a pass of the modulated voices works out at a time
    // The knob values of the last sample and what they gave, reused while the knobs stand still.
    struct Knobs {
        float wide = 0.0f, depth = 0.0f, rate = 0.0f;
        float wideOffset = 0.0f, depthAmount = 0.0f, sharedStep = 0.0f;
    };
public:
    struct ChorusMode;
private:
    // Modes "01" .. "06": samples start .. start + m - 1 (m <= kChunk) into wetLeft / wetRight.
    void modulatedVoices(int start, int m, float fs, const ChorusMode& mode, int32_t wrap, const Blocks& b,
                         Knobs& knobs);
    void condition(int n, float fs, int mode, const float* left, const float* right, const Blocks& b);
    // The low-cut into conditionedLeft / Right, after the hicut (a low-pass state-variable filter)
    // when its coefficients are given.
    void lowCut(int n, float fs, const float* inL, const float* inR, const float* cutoff,
                const float* hicutCoefficients);
    static constexpr float kHicutDamping = 1.2f;
};
