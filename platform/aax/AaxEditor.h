#pragma once
// An editor object of one instance, created through the descriptor's GUI procedure.
class AaxEffectModel;

class AaxEditor {
public:
    virtual ~AaxEditor() = default;
    // [GUI thread]
    virtual void attach(AaxEffectModel* parameters) = 0;
    virtual void openView(void* nativeParent) = 0;
    virtual void closeView() = 0;
    virtual void onIdle() = 0;
};
