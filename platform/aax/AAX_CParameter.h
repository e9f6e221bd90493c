/*
 * Keeps one parameter as a normalised double and converts to the real type T only on demand,
 * through functions built from the taper and display given at construction. Plug-in changes enter
 * through setNormalizedValue, which stores and then notifies the automation sink; host changes
 * enter through acceptHostValue, which only stores. Both paths clamp first, so readers see a value
 * within 0..1.
 */
#pragma once
// A host parameter of real type T (bool, int or float) with a taper and a display delegate.
// The normalised value is one atomic word: the audio thread may change it (MIDI controllers)
// while the host's main thread reads it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/aax/AaxDelegates.h"
#include "platform/aax/AaxAutomationSink.h"
#include "platform/aax/AaxHostParameter.h"

template <typename T>
class AAX_CParameter final : public AaxHostParameter {
public:
    template <typename Taper, typename Display>
    AAX_CParameter(std::string id, std::string name, T defaultValue, const Taper& taper, const Display& display,
                   bool automatable)
        : id_(std::move(id)), name_(std::move(name)), automatable_(automatable) {
        // The lambdas hold their own copies of taper and display, so the caller may pass
        // temporaries. This also keeps the delegate types out of the class type.
        toReal_ = [taper](double n) { return taper.toReal(n); };
        toNormalized_ = [taper](T v) { return taper.toNormalized(v); };
        display_ = [display](T v) { return display.text(v); };
        // Needs toNormalized_ to be set already, because the default arrives as a real value but
        // is kept normalised.
        default_ = toNormalized_(defaultValue);
        value_.store(default_);
        type_ = std::is_same_v<T, float> ? kAaxContinuous : kAaxDiscrete;
        // An int parameter starts with 2 steps, like a bool, until setStepCount replaces the
        // number.
        steps_ = std::is_same_v<T, bool> ? 2 : (std::is_same_v<T, float> ? 128 : 2);
    }

    const std::string& id() const override { return id_; }
    const std::string& name() const override { return name_; }
    AaxValueType valueType() const override {
        if constexpr (std::is_same_v<T, bool>) return kAaxValueBool;
        else if constexpr (std::is_integral_v<T>) return kAaxValueInt;
        else return kAaxValueFloat;
    }
    AaxParameterKind kind() const override { return type_; }
    int32_t stepCount() const override { return steps_; }
    bool automatable() const override { return automatable_; }
    double normalizedValue() const override { return value_.load(std::memory_order_relaxed); }
    double normalizedDefault() const override { return default_; }
    std::string valueText(double normalized) const override { return display_(toReal_(normalized)); }

    void setNormalizedValue(double normalized) override {
        // Stored before the request goes out, so the plug-in reads its new value at once without
        // waiting for the host to confirm.
        value_.store(clamp01(normalized), std::memory_order_relaxed);
        // The acquire load pairs with the release store in setAutomationSink. With no sink set,
        // the change stays local.
        if (AaxAutomationSink* d = automation_.load(std::memory_order_acquire))
            d->requestValue(id_.c_str(), clamp01(normalized));
    }
    // Doesn't call the sink; otherwise each host confirmation would raise a new request.
    void acceptHostValue(double normalized) override { value_.store(clamp01(normalized), std::memory_order_relaxed); }

    bool setStateNames(const std::vector<std::string>& names) override {
        if constexpr (std::is_same_v<T, int>) {
            AAX_CStateDisplayDelegate<int> display(names);
            display_ = [display](T v) { return display.text(v); };
            return true;
        } else {
            return false;
        }
    }
    void setAutomationSink(AaxAutomationSink* d) override { automation_.store(d, std::memory_order_release); }

    void setStepCount(int32_t steps) { steps_ = steps; }
    void setKind(AaxParameterKind type) { type_ = type; }
    T realValue() const { return toReal_(normalizedValue()); }

private:
    // Only NaN differs from itself, so NaN becomes 0; -0.2 also gives 0 and 1.7 gives 1.
    static double clamp01(double x) { return x != x ? 0.0 : (x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x)); }

    std::string id_, name_;
    bool automatable_;
    AaxParameterKind type_;
    int32_t steps_;
    double default_ = 0.0;
    std::atomic<double> value_{0.0};
    std::atomic<AaxAutomationSink*> automation_{nullptr};
    std::function<T(double)> toReal_;
    std::function<double(T)> toNormalized_;
    std::function<std::string(T)> display_;
};
