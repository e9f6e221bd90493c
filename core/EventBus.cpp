#include "core/EventBus.h"
#include "platform/os/ThreadCheck.h"

#include <algorithm>

EventBus::EventBus() = default;
EventBus::~EventBus() = default;

void EventBus::subscribe(int32_t eventId, IEventProcessor* processor) {
    Listeners& l = listeners_[eventId];
    if (std::find(l.processors.begin(), l.processors.end(), processor) != l.processors.end()) return;
    l.processors.push_back(processor);
}

void EventBus::removeFrom(Listeners& l, IEventProcessor* processor) {
    for (auto& p : l.processors) {
        if (p != processor) continue;
        p = nullptr;
        l.hasHoles = true;
    }
}

void EventBus::compact(std::map<int32_t, Listeners>::iterator it) {
    Listeners& l = it->second;
    if (l.publishDepth > 0) return;
    if (l.hasHoles) {
        l.processors.erase(std::remove(l.processors.begin(), l.processors.end(), nullptr), l.processors.end());
        l.hasHoles = false;
    }
    if (l.processors.empty()) listeners_.erase(it);
}

void EventBus::unsubscribeAll(IEventProcessor* processor) {
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        auto next = std::next(it);
        removeFrom(it->second, processor);
        compact(it);
        it = next;
    }
}

void EventBus::unsubscribe(int32_t eventId, IEventProcessor* processor) {
    auto it = listeners_.find(eventId);
    if (it == listeners_.end()) return;
    removeFrom(it->second, processor);
    compact(it);
}

void EventBus::publish(IEvent* event) {
    // Events that leave the audio thread are recorded there and published on another thread.
    ZELVO_EXPECT_NOT_AUDIO("EventBus::publish");
    if (!event) return;
    const int32_t id = event->getType();
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    // std::map nodes stay put while other ids come and go, and this id's node is not erased while its
    // publish depth is above zero, so `it` stays valid through nested calls.
    struct Depth {
        EventBus& bus;
        std::map<int32_t, Listeners>::iterator it;
        Depth(EventBus& b, std::map<int32_t, Listeners>::iterator i) : bus(b), it(i) { ++it->second.publishDepth; }
        ~Depth() {
            --it->second.publishDepth;
            bus.compact(it);
        }
    } depth(*this, it);
    // Indexes, not iterators: processors appended during the walk may reallocate the vector, and they are
    // to be called by this same publish.
    for (size_t i = 0; i < it->second.processors.size(); ++i) {
        IEventProcessor* p = it->second.processors[i];
        if (p) p->process(event);
    }
}

size_t EventBus::subscriberCount(int32_t eventId) const {
    auto it = listeners_.find(eventId);
    if (it == listeners_.end()) return 0;
    return static_cast<size_t>(std::count_if(it->second.processors.begin(), it->second.processors.end(),
                                             [](IEventProcessor* p) { return p != nullptr; }));
}
