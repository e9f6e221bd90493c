#pragma once
// An editor object of one instance, created through the descriptor's GUI procedure.
class AAX_IEffectParameters;

class AAX_IEffectGUI {
public:
    virtual ~AAX_IEffectGUI() = default;
    // [GUI thread]
    virtual void SetEffectParameters(AAX_IEffectParameters* parameters) = 0;
    virtual void CreateViewContents(void* nativeParent) = 0;
    virtual void DeleteViewContents() = 0;
    virtual void TimerWakeup() = 0;
};
