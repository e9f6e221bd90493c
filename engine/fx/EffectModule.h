#pragma once
// Base of the output effects with a wet amount and a mute switch (shaper, phaser, chorus, delay,
// reverb): the slot table, the binding of the effect's component to the engine, and the head of
// every block (skip test, smoothers, modulated blocks).
#include "engine/Module.h"

class Component;
class ParameterSmoother;

class EffectModule : public Module {
public:
    // Which smoothers the effect has: smoothedSlots[0..smoothedCount) are its continuous slots in
    // the order their modulated blocks are fetched; the smoother of slot s is
    // smoothers[s - smootherOffset]. All arrays belong to the derived module.
    struct Smoothing {
        ParameterSmoother* smoothers;
        int smootherOffset;
        const int* smoothedSlots;
        int smoothedCount;
        int wetSlot;
    };

    EffectModule(int slotCount, Component& component, const Smoothing& smoothing);

    // [main thread] Binds the component to the engine context.
    void create() override;
    // [main thread]
    void registerParameter(int slot, int parameter) override { slots.set(slot, parameter); }
    // [preparing thread] The component's delay lines for the rate (allocates).
    void setSampleRate(float rate) override;
    // [preparing thread] Smoother and component block buffers (allocates).
    void setBlockSize(int frames) override;

    int registeredParameter(int slot) const { return slots.parameter(slot); }

    int mute = 0;

protected:
    // [audio thread] Starts a block: false when it must pass untouched and the effect's state
    // stand still (see fx::skipsBlock). Otherwise flushes denormals, advances the smoothers and
    // fills block[slot] with each continuous slot's modulated block (block has a place for
    // every slot).
    bool beginBlock(int frames, const float** block);

    SlotTable slots;

private:
    ParameterSmoother& smootherOf(int slot) const;

    Component& component;
    Smoothing smoothing;
};
