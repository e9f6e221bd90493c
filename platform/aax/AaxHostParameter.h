#pragma once
// One host-visible parameter, seen through its normalised value (0..1).
#include <string>
#include <vector>

#include "platform/aax/AaxTypes.h"

class AaxAutomationSink;

class AaxHostParameter {
public:
    virtual ~AaxHostParameter() = default;

    // [any thread]
    virtual const std::string& id() const = 0;
    virtual const std::string& name() const = 0;
    virtual AaxValueType valueType() const = 0;
    virtual AaxParameterKind kind() const = 0;
    virtual int32_t stepCount() const = 0;
    virtual bool automatable() const = 0;
    virtual double normalizedValue() const = 0;
    virtual double normalizedDefault() const = 0;
    // Display text of a normalised value (the value need not be the current one).
    virtual std::string valueText(double normalized) const = 0;

    // [main thread or audio thread] A change made by the plug-in: the value is stored and the host
    // is told through the automation delegate, which later confirms it with an update.
    virtual void setNormalizedValue(double normalized) = 0;
    // [main thread] The host's own update: the value is stored, nobody is told.
    virtual void acceptHostValue(double normalized) = 0;

    // [main thread] Replaces the names of the states of an integer parameter; ignored by other kinds.
    virtual bool setStateNames(const std::vector<std::string>& names) = 0;

    virtual void setAutomationSink(AaxAutomationSink* delegate) = 0;
};
