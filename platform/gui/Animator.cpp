#include "platform/gui/Animator.h"

#include "platform/gui/CVSTGUITimer.h"
#include "platform/gui/CView.h"

namespace { constexpr uint32_t kStepMs = 16; }

Animator& Animator::instance() {
    static Animator a;
    return a;
}

void Animator::addAnimation(CView* view, const std::string& name, uint32_t durationMs, Step step, Done done) {
    if (!view) return;
    removeAnimation(view, name);
    view->remember();
    items.push_back({view, name, durationMs ? durationMs : 1, 0, std::move(step), std::move(done)});
    if (!timer) timer = new CVSTGUITimer([this](CVSTGUITimer*) { tick(kStepMs); }, kStepMs);
}

void Animator::addAlphaAnimation(CView* view, float target, uint32_t durationMs, Done done) {
    float from = view ? view->getAlphaValue() : 0.f;
    addAnimation(view, "alpha", durationMs, [from, target](CView* v, float p) { v->setAlphaValue(from + (target - from) * p); }, std::move(done));
}

void Animator::removeAnimation(CView* view, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].view == view && items[i].name == name) {
            items[i].view->forget();
            items.erase(items.begin() + long(i));
            return;
        }
}

void Animator::removeAnimations(CView* view) {
    for (size_t i = items.size(); i-- > 0;)
        if (items[i].view == view) {
            items[i].view->forget();
            items.erase(items.begin() + long(i));
        }
}

void Animator::tick(uint32_t elapsedMs) {
    std::vector<Item> finished;
    for (size_t i = 0; i < items.size();) {
        Item& it = items[i];
        it.elapsed += elapsedMs;
        float p = it.elapsed >= it.duration ? 1.f : float(it.elapsed) / float(it.duration);
        if (it.step) it.step(it.view, p);
        if (p >= 1.f) {
            finished.push_back(std::move(it));
            items.erase(items.begin() + long(i));
        } else {
            ++i;
        }
    }
    for (auto& f : finished) {
        if (f.done) f.done(f.view);
        f.view->forget();
    }
    if (items.empty() && timer) {
        timer->forget();
        timer = nullptr;
    }
}
