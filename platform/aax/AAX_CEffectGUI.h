#pragma once
// Base of an editor object: keeps the instance's data model it was attached to and turns the
// host's view calls into the three operations an editor implements.
#include "platform/aax/AaxEditor.h"

class AaxEffectModel;

class AAX_CEffectGUI : public AaxEditor {
public:
    ~AAX_CEffectGUI() override = default;

    // [GUI thread]
    void attach(AaxEffectModel* parameters) override { parameters_ = parameters; }
    void openView(void* nativeParent) override { createViewContents(nativeParent); }
    void closeView() override { deleteViewContents(); }
    void onIdle() override { timerWakeup(); }

    AaxEffectModel* effectParameters() const { return parameters_; }

protected:
    // [GUI thread] Build the editor's views inside the host's window, remove them, and the
    // periodic idle while the editor is open.
    virtual void createViewContents(void* nativeParent) = 0;
    virtual void deleteViewContents() = 0;
    virtual void timerWakeup() {}

private:
    AaxEffectModel* parameters_ = nullptr;
};
