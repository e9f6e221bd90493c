#pragma once
// Tapers (normalised value <-> real value) and display delegates (real value -> text) for the
// parameter kinds the plug-in uses.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Linear taper over [min, max] of a numeric or Boolean real value.
template <typename T, int RealPrecision = 0>
class AAX_CLinearTaperDelegate {
public:
    explicit AAX_CLinearTaperDelegate(T minValue = T(0), T maxValue = T(1)) : min_(minValue), max_(maxValue) {}
    T toReal(double normalized) const {
        double x = double(min_) + std::clamp(normalized, 0.0, 1.0) * (double(max_) - double(min_));
        if constexpr (std::is_same_v<T, bool>) return normalized >= 0.5;
        else if constexpr (std::is_integral_v<T>) return T(std::lround(x));
        else return T(x);
    }
    double toNormalized(T real) const {
        if (double(max_) == double(min_)) return 0.0;
        return std::clamp((double(real) - double(min_)) / (double(max_) - double(min_)), 0.0, 1.0);
    }

private:
    T min_, max_;
};

// State taper: integer states min..max spread evenly over 0..1; a normalised value selects the
// nearest state.
template <typename T>
class AAX_CStateTaperDelegate {
public:
    AAX_CStateTaperDelegate(T minState, T maxState) : min_(minState), max_(maxState) {}
    T toReal(double normalized) const {
        double span = double(max_) - double(min_);
        return T(std::floor(std::clamp(normalized, 0.0, 1.0) * span + 0.5) + double(min_));
    }
    double toNormalized(T real) const {
        double span = double(max_) - double(min_);
        return span <= 0 ? 0.0 : std::clamp((double(real) - double(min_)) / span, 0.0, 1.0);
    }

private:
    T min_, max_;
};

// "Off" / "On" (or other texts) for a Boolean value.
template <typename T>
class AAX_CBinaryDisplayDelegate {
public:
    AAX_CBinaryDisplayDelegate(std::string offText = "Off", std::string onText = "On")
        : off_(std::move(offText)), on_(std::move(onText)) {}
    std::string text(T value) const { return value ? on_ : off_; }

private:
    std::string off_, on_;
};

// A number with a fixed count of decimals.
template <typename T, int Precision, int SpaceAfter = 0>
class AAX_CNumberDisplayDelegate {
public:
    std::string text(T value) const {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", Precision, double(value));
        return text;
    }
};

// Named states: state k shows names[k]; a state without a name shows an empty text. Copies
// share one list, and so may every parameter that shows the same names (never null).
template <typename T>
class AAX_CStateDisplayDelegate {
public:
    explicit AAX_CStateDisplayDelegate(std::vector<std::string> names, T minState = T(0))
        : names_(std::make_shared<const std::vector<std::string>>(std::move(names))), min_(minState) {}
    explicit AAX_CStateDisplayDelegate(std::shared_ptr<const std::vector<std::string>> names, T minState = T(0))
        : names_(names ? std::move(names) : std::make_shared<const std::vector<std::string>>()), min_(minState) {}
    std::string text(T value) const {
        long k = long(value) - long(min_);
        return k >= 0 && k < long(names_->size()) ? (*names_)[size_t(k)] : std::string();
    }
    const std::vector<std::string>& names() const { return *names_; }

private:
    std::shared_ptr<const std::vector<std::string>> names_;
    T min_;
};
