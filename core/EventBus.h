#pragma once
// The instance's event bus: notifications and requests between the long-lived objects of one plug-in
// instance. Publishing is synchronous, on the publisher's thread, to the processors of the event's id in
// the order they subscribed. Nothing is queued, copied or locked, so all calls on one bus must come
// from one thread at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class IEvent {
public:
    virtual ~IEvent() = default;
    // [any thread] The event id (0 to 47 for the program's events; any integer works as a key).
    virtual int32_t getType() const = 0;
};

class IEventProcessor {
public:
    // [publisher's thread] Called for every published event of an id the processor subscribed to.
    virtual void process(IEvent* event) = 0;
    // Destroying a processor does not unsubscribe it: it removes itself from the bus first.
    virtual ~IEventProcessor() = default;
};

class IEventBus {
public:
    virtual void subscribe(int32_t eventId, IEventProcessor* processor) = 0;
    virtual void unsubscribeAll(IEventProcessor* processor) = 0;
    virtual void unsubscribe(int32_t eventId, IEventProcessor* processor) = 0;
    virtual void publish(IEvent* event) = 0;
    virtual ~IEventBus() = default;
};

// Subscribing, unsubscribing and publishing are all allowed from inside process(): a processor added to
// the id being published is called later in the same publish; a processor removed meanwhile (itself or
// any other) is not called again by it and the walk goes on safely. Publishing allocates nothing.
class EventBus : public IEventBus {
public:
    EventBus();
    ~EventBus() override;
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // [bus thread] Appends the pair after the id's processors, unless exactly that pair is present.
    void subscribe(int32_t eventId, IEventProcessor* processor) override;
    // [bus thread] Removes the processor from every id.
    void unsubscribeAll(IEventProcessor* processor) override;
    // [bus thread] Removes the pair if present.
    void unsubscribe(int32_t eventId, IEventProcessor* processor) override;
    // [bus thread] Calls every processor of the event's id, in subscription order. An exception from a
    // processor passes through; the processors after it are not called.
    void publish(IEvent* event) override;

    // [bus thread] How many processors the id has now (for diagnostics and tests).
    size_t subscriberCount(int32_t eventId) const;

private:
    struct Listeners {
        // Removed entries become null while a publish of this id runs, so the walk's positions stay
        // valid; they are compacted away when the last publish of the id ends.
        std::vector<IEventProcessor*> processors;
        int publishDepth = 0;
        bool hasHoles = false;
    };
    void removeFrom(Listeners& listeners, IEventProcessor* processor);
    void compact(std::map<int32_t, Listeners>::iterator it);

    std::map<int32_t, Listeners> listeners_;
};
