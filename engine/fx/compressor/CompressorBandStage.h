#pragma once
// One gain stage of one compressor band: a level detector, an envelope with instant attack and
// exponential release, a smoothed envelope, and a gain toward a fixed threshold. The upward
// kind raises material below the threshold, the downward kind pulls material above it down.

struct CompressorStageSettings {
    bool upward;
    float preGain;       // G, applied before detection
    float makeup;        // M, applied with the gain
    float threshold;     // T, linear level
    float amountScale;   // K: the stage's strength o = c x K for amount curve value c
    float smoothingMs;   // time constant of the smoothed envelope, ms
    float releaseMs;     // release time constant of the envelope, ms
};

class CompressorBandStage {
public:
    // [audio thread] Recomputes the coefficients when the rate or the times changed.
    void prepare(float rate, const CompressorStageSettings& s);
    // [audio thread] Processes the band's pair in place over n frames; c holds the amount curve
    // per frame; detectorCoefficient is the downward detector's per-sample averaging factor.
    void process(int n, const CompressorStageSettings& s, const float* c, float detectorCoefficient,
                 float* left, float* right);

    double releaseCoefficient = 0.0;
    double smoothingCoefficient = 0.0;
    float preparedRate = 0.0f;          // Hz the coefficients were computed for
    float preparedSmoothingMs = 0.0f;
    float preparedReleaseMs = 0.0f;
    float envelope = 0.0f;
    float smoothed = 0.0f;
    float detector = 0.0f;
};
