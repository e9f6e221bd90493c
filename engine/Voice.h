#pragma once

// Per-voice part of a polyphonic module (17 per module: 0-15 poly, 16 mono).
class Voice {
public:
    // [audio thread] Per-block hook, forwarded by ModulePoly::tick while the module is pending.
    virtual void tick() = 0;
    virtual ~Voice() = default;
};
