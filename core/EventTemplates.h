#pragma once
// The four families every event class is built on. The id is fixed at compile time. Payload pointers
// are borrowed: the publisher keeps the payloads alive until publish() returns, and a processor copies
// what it wants to keep. Value fields that event classes add after them belong to the event.
#include "core/EventBus.h"

template <int32_t N>
class NoParamEvent : public IEvent {
public:
    static constexpr int32_t kId = N;
    int32_t getType() const override { return N; }
};

template <typename T, int32_t N>
class SingleParamEvent : public IEvent {
public:
    static constexpr int32_t kId = N;
    explicit SingleParamEvent(T* param = nullptr) : param(param) {}
    int32_t getType() const override { return N; }
    T* getParam() const { return param; }

    T* param;
};

template <typename A, typename B, int32_t N>
class PairParamsEvent : public IEvent {
public:
    static constexpr int32_t kId = N;
    PairParamsEvent(A* first = nullptr, B* second = nullptr) : param1(first), param2(second) {}
    int32_t getType() const override { return N; }
    A* getParam1() const { return param1; }
    B* getParam2() const { return param2; }

    A* param1;
    B* param2;
};

template <typename A, typename B, typename C, int32_t N>
class TriParamsEvent : public IEvent {
public:
    static constexpr int32_t kId = N;
    TriParamsEvent(A* first = nullptr, B* second = nullptr, C* third = nullptr)
        : param1(first), param2(second), param3(third) {}
    int32_t getType() const override { return N; }
    A* getParam1() const { return param1; }
    B* getParam2() const { return param2; }
    C* getParam3() const { return param3; }

    A* param1;
    B* param2;
    C* param3;
};
