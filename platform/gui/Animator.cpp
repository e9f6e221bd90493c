/*
 * Runs view animations from one shared timer that exists only while it is needed. Each item holds
 * a reference to its view, given back when the item is dropped. While a tick runs its steps, the
 * item list keeps its size: new animations wait in a second list and removed ones are only marked.
 * The tick then sorts out both and makes the done calls.
 */
#include "platform/gui/Animator.h"

#include "platform/gui/CVSTGUITimer.h"
#include "platform/gui/CView.h"

namespace { constexpr uint32_t kStepMs = 16; }

Animator& Animator::instance() {
    static Animator a;
    // Views are told to it once it exists; before then no view has an animation to end.
    static const bool listening =
        (CView::setRemovalListener([](const CView* view) { instance().removeAnimationsWithin(view); }), true);
    (void)listening;
    return a;
}

void Animator::addAnimation(CView* view, const std::string& name, uint32_t durationMs, Step step, Done done) {
    if (!view) return;
    // During a tick the replaced item is only marked, so it and its successor exist side by side
    // until the tick ends.
    removeAnimation(view, name);
    view->remember();
    (ticking ? added : items).push_back({view, name, durationMs ? durationMs : 1, 0, std::move(step), std::move(done)});
    // Each firing counts as 16 ms whatever time really passed, so a late timer stretches the
    // animation.
    if (!timer) timer = new CVSTGUITimer([this](CVSTGUITimer*) { tick(kStepMs); }, kStepMs);
}

void Animator::addAlphaAnimation(CView* view, float target, uint32_t durationMs, Done done) {
    float from = view ? view->getAlphaValue() : 0.f;
    addAnimation(view, "alpha", durationMs, [from, target](CView* v, float p) { v->setAlphaValue(from + (target - from) * p); }, std::move(done));
}

void Animator::remove(const std::function<bool(const Item&)>& matches) {
    // Started by a step of the running tick: not run yet, so they go at once.
    for (size_t i = added.size(); i-- > 0;)
        if (matches(added[i])) {
            added[i].view->forget();
            added.erase(added.begin() + long(i));
        }
    // Going backwards, an erase shifts only items already looked at. The timer is left alone even
    // if the list empties; the next tick releases it.
    for (size_t i = items.size(); i-- > 0;) {
        Item& it = items[i];
        if (it.ended || !matches(it)) continue;
        if (ticking) {
            it.ended = true;
            it.finished = false;
        } else {
            it.view->forget();
            items.erase(items.begin() + long(i));
        }
    }
}

void Animator::removeAnimation(CView* view, const std::string& name) {
    remove([&](const Item& it) { return it.view == view && it.name == name; });
}

void Animator::removeAnimations(CView* view) {
    remove([&](const Item& it) { return it.view == view; });
}

void Animator::removeAnimationsWithin(const CView* view) {
    remove([&](const Item& it) {
        // Climbs the parent links, so it finds nested views only while those links are still in
        // place.
        for (const CView* v = it.view; v; v = v->getParentView())
            if (v == view) return true;
        return false;
    });
}

size_t Animator::running() const {
    size_t n = added.size();
    for (const Item& it : items) n += !it.ended;
    return n;
}

void Animator::tick(uint32_t elapsedMs) {
    // A step that calls tick itself gets no nested run.
    if (ticking) return;
    ticking = true;
    // No item is added to or erased from the list while its steps run: an index stays valid.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].ended) continue;
        items[i].elapsed += elapsedMs;
        // With a duration of 100, the first step gives 16/100 = 0.16 and the seventh, at 112, is
        // held to exactly 1.
        const float p = items[i].elapsed >= items[i].duration ? 1.f : float(items[i].elapsed) / float(items[i].duration);
        if (items[i].step) items[i].step(items[i].view, p);
        // An item its own last step removed is already marked ended, so it stays unfinished and
        // its done is not called.
        if (p >= 1.f && !items[i].ended) items[i].ended = items[i].finished = true;
    }
    ticking = false;
    std::vector<Item> ended;
    std::vector<Item> kept;
    for (Item& it : items) (it.ended ? ended : kept).push_back(std::move(it));
    // Animations started by a step join here and get their first step in the next tick.
    for (Item& it : added) kept.push_back(std::move(it));
    added.clear();
    items = std::move(kept);
    // The list is whole again and ticking is off, so a done call may start or remove animations
    // directly.
    for (Item& it : ended) {
        if (it.finished && it.done) it.done(it.view);
        it.view->forget();
    }
    // Checked after the done calls, so an animation started by one of them keeps the current
    // timer.
    if (items.empty() && timer) {
        timer->forget();
        timer = nullptr;
    }
}
