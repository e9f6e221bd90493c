#pragma once
// Shared pieces of the online tests: settings pointed at a loopback server and a recording event bus.
#include "core/EventBus.h"
#include "online/OnlineSettings.h"

#include <functional>
#include <vector>

// Replaces the process's online settings for one test and restores the defaults afterwards.
class SettingsScope {
public:
    explicit SettingsScope(const std::function<void(OnlineSettings&)>& change) {
        OnlineSettings s = OnlineSettings::defaults();
        s.networkAccess = true;  // the tests' servers listen on the loopback address only
        change(s);
        setOnlineSettings(s);
    }
    ~SettingsScope() { setOnlineSettings(OnlineSettings::defaults()); }
};

// Subscribes to the given ids and hands every event to a recorder during the publish (payloads live
// only that long).
class RecordingProcessor : public IEventProcessor {
public:
    using Recorder = std::function<void(IEvent*)>;
    RecordingProcessor(IEventBus& bus, std::vector<int32_t> ids, Recorder recorder)
        : bus_(bus), recorder_(std::move(recorder)) {
        for (int32_t id : ids) bus_.subscribe(id, this);
    }
    ~RecordingProcessor() override { bus_.unsubscribeAll(this); }
    void process(IEvent* event) override {
        order.push_back(event->getType());
        if (recorder_) recorder_(event);
    }
    std::vector<int32_t> order;

private:
    IEventBus& bus_;
    Recorder recorder_;
};
