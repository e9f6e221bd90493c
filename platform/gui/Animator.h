#pragma once
// Animations of views on the GUI thread: a target value reached over a duration, driven by a
// timer. Starting an animation of the same name on a view replaces the running one. An animation
// lasts no longer than its view's place in a frame: a view taken out of its parent (its editor
// closed) ends its animations and those of the views inside it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CView;
class CVSTGUITimer;

class Animator {
public:
    // Called with progress 0..1 on every step; the last call has 1.
    using Step = std::function<void(CView*, float progress)>;
    using Done = std::function<void(CView*)>;

    static Animator& instance();
    // [GUI thread] The view is remembered until the animation ends.
    void addAnimation(CView* view, const std::string& name, uint32_t durationMs, Step step, Done done = nullptr);
    // Fades the view's alpha from its current value to the target.
    void addAlphaAnimation(CView* view, float target, uint32_t durationMs, Done done = nullptr);
    // [GUI thread] Ends animations without their done calls; a step may call these too.
    void removeAnimation(CView* view, const std::string& name);
    void removeAnimations(CView* view);
    // The animations of the view and of every view inside it.
    void removeAnimationsWithin(const CView* view);
    size_t running() const;
    // [GUI thread] One step of every animation, elapsedMs since the last step.
    void tick(uint32_t elapsedMs);

private:
    struct Item {
        CView* view;
        std::string name;
        uint32_t duration;
        uint32_t elapsed;
        Step step;
        Done done;
        bool ended = false;     // removed, or at its end: goes once the tick is over
        bool finished = false;  // reached its end: its done is called
    };
    // Ends the items that match; while a tick runs they are only marked, so that a step that ends
    // its own animation, or another, does not destroy what is running.
    void remove(const std::function<bool(const Item&)>& matches);
    std::vector<Item> items;
    std::vector<Item> added;  // animations started by a step, joined when the tick is over
    bool ticking = false;
    CVSTGUITimer* timer = nullptr;
};
