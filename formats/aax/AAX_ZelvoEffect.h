#pragma once
// The editor's EffectBase: the instance core and the editor shell, with parameter edits also
// passed to the host so that automation records them.
#include <string>

#include "editor/EffectBaseImpl.h"
#include "editor/FltGUI.h"
#include "instance/PluginBase.h"

class Zelvo_GUI;
class Zelvo_Parameters;

class AAX_ZelvoEffect : public EffectBaseImpl<PluginBase, Zelvo_GUI>, public ParameterStateNames {
public:
    // [GUI thread]
    AAX_ZelvoEffect(PluginBase* core, Zelvo_GUI* editor, Zelvo_Parameters* parameters);

    // [GUI thread] The value in the instance and the engine, then at the host.
    void setParameter(int32_t index, float value) override;
    // [GUI thread] The words the host shows for a stepped parameter (the filter panel's mode lists).
    void setParameterStateNames(const std::string& id, const std::string& words) override;

    Zelvo_Parameters* getParameters() const { return parameters; }

private:
    Zelvo_Parameters* parameters;
};
