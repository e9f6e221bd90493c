#pragma once
// Animations of views on the GUI thread: a target value reached over a duration, driven by a
// timer. Starting an animation of the same name on a view replaces the running one.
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
    void removeAnimation(CView* view, const std::string& name);
    void removeAnimations(CView* view);
    size_t running() const { return items.size(); }
    // [GUI thread] One step of every animation, elapsedMs since the last step.
    void tick(uint32_t elapsedMs);

private:
    struct Item { CView* view; std::string name; uint32_t duration; uint32_t elapsed; Step step; Done done; };
    std::vector<Item> items;
    CVSTGUITimer* timer = nullptr;
};
