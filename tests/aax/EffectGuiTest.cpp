// The editor base class routes the host's view calls to the editor's operations.
#include <gtest/gtest.h>

#include <string>

#include "platform/aax/AAX_CEffectGUI.h"

namespace {

class RecordingEditor : public AAX_CEffectGUI {
public:
    // Each override appends one word and a trailing space, so a single comparison checks which
    // calls arrived, how often and in what order.
    std::string calls;

protected:
    // A null parent leaves a different word, so the expected string also shows that openView's
    // window pointer came through non-null.
    void createViewContents(void* parent) override { calls += parent ? "create " : "create-null "; }
    void deleteViewContents() override { calls += "delete "; }
    void timerWakeup() override { calls += "idle "; }
};

TEST(EffectGui, HostViewCallsReachTheEditor) {
    RecordingEditor editor;
    AaxEditor& host = editor;
    int window = 0;
    // No model lives at this address; it only serves as a pointer to compare, so nothing called
    // here may dereference it.
    auto* model = reinterpret_cast<AaxEffectModel*>(&window);
    host.attach(model);
    host.openView(&window);
    host.onIdle();
    host.closeView();
    EXPECT_EQ(editor.effectParameters(), model);
    EXPECT_EQ(editor.calls, "create idle delete ");
}

}  // namespace
