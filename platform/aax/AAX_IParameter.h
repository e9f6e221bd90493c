#pragma once
// One host-visible parameter, seen through its normalised value (0..1).
#include <string>
#include <vector>

#include "platform/aax/AAX.h"

class AAX_IAutomationDelegate;

class AAX_IParameter {
public:
    virtual ~AAX_IParameter() = default;

    // [any thread]
    virtual const std::string& Identifier() const = 0;
    virtual const std::string& Name() const = 0;
    virtual AAX_EParameterValueType GetValueType() const = 0;
    virtual AAX_EParameterType GetType() const = 0;
    virtual int32_t GetNumberOfSteps() const = 0;
    virtual bool Automatable() const = 0;
    virtual double GetNormalizedValue() const = 0;
    virtual double GetNormalizedDefaultValue() const = 0;
    // Display text of a normalised value (the value need not be the current one).
    virtual std::string GetValueString(double normalized) const = 0;

    // [main thread or audio thread] A change made by the plug-in: the value is stored and the host
    // is told through the automation delegate, which later confirms it with an update.
    virtual void SetNormalizedValue(double normalized) = 0;
    // [main thread] The host's own update: the value is stored, nobody is told.
    virtual void UpdateNormalizedValue(double normalized) = 0;

    // [main thread] Replaces the names of the states of an integer parameter; ignored by other kinds.
    virtual bool SetStateNames(const std::vector<std::string>& names) = 0;

    virtual void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) = 0;
};
