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

#include "platform/aax/AAX_Delegates.h"
#include "platform/aax/AAX_IAutomationDelegate.h"
#include "platform/aax/AAX_IParameter.h"

template <typename T>
class AAX_CParameter final : public AAX_IParameter {
public:
    template <typename Taper, typename Display>
    AAX_CParameter(std::string id, std::string name, T defaultValue, const Taper& taper, const Display& display,
                   bool automatable)
        : id_(std::move(id)), name_(std::move(name)), automatable_(automatable) {
        toReal_ = [taper](double n) { return taper.NormalizedToReal(n); };
        toNormalized_ = [taper](T v) { return taper.RealToNormalized(v); };
        display_ = [display](T v) { return display.ValueToString(v); };
        default_ = toNormalized_(defaultValue);
        value_.store(default_);
        type_ = std::is_same_v<T, float> ? AAX_eParameterType_Continuous : AAX_eParameterType_Discrete;
        steps_ = std::is_same_v<T, bool> ? 2 : (std::is_same_v<T, float> ? 128 : 2);
    }

    const std::string& Identifier() const override { return id_; }
    const std::string& Name() const override { return name_; }
    AAX_EParameterValueType GetValueType() const override {
        if constexpr (std::is_same_v<T, bool>) return AAX_eParameterValueType_Bool;
        else if constexpr (std::is_integral_v<T>) return AAX_eParameterValueType_Int;
        else return AAX_eParameterValueType_Float;
    }
    AAX_EParameterType GetType() const override { return type_; }
    int32_t GetNumberOfSteps() const override { return steps_; }
    bool Automatable() const override { return automatable_; }
    double GetNormalizedValue() const override { return value_.load(std::memory_order_relaxed); }
    double GetNormalizedDefaultValue() const override { return default_; }
    std::string GetValueString(double normalized) const override { return display_(toReal_(normalized)); }

    void SetNormalizedValue(double normalized) override {
        value_.store(clamp01(normalized), std::memory_order_relaxed);
        if (AAX_IAutomationDelegate* d = automation_.load(std::memory_order_acquire))
            d->PostSetValueRequest(id_.c_str(), clamp01(normalized));
    }
    void UpdateNormalizedValue(double normalized) override { value_.store(clamp01(normalized), std::memory_order_relaxed); }

    bool SetStateNames(const std::vector<std::string>& names) override {
        if constexpr (std::is_same_v<T, int>) {
            AAX_CStateDisplayDelegate<int> display(names);
            display_ = [display](T v) { return display.ValueToString(v); };
            return true;
        } else {
            return false;
        }
    }
    void SetAutomationDelegate(AAX_IAutomationDelegate* d) override { automation_.store(d, std::memory_order_release); }

    void SetNumberOfSteps(int32_t steps) { steps_ = steps; }
    void SetType(AAX_EParameterType type) { type_ = type; }
    T GetValue() const { return toReal_(GetNormalizedValue()); }

private:
    static double clamp01(double x) { return x != x ? 0.0 : (x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x)); }

    std::string id_, name_;
    bool automatable_;
    AAX_EParameterType type_;
    int32_t steps_;
    double default_ = 0.0;
    std::atomic<double> value_{0.0};
    std::atomic<AAX_IAutomationDelegate*> automation_{nullptr};
    std::function<T(double)> toReal_;
    std::function<double(T)> toNormalized_;
    std::function<std::string(T)> display_;
};
