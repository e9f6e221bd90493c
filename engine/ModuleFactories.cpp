/*
 * Creates modules with new and returns them as Module pointers, so that callers need the base
 * class alone and not the fourteen concrete headers. The caller owns the result and can delete it
 * through the base pointer, because Module's destructor is virtual. Nothing shared is attached
 * here: init has to follow, then create, before the module's rates, context or matrix are used. A
 * new module type needs its include and its function here.
 */
#include "engine/ModuleFactories.h"

#include "engine/modules/ModuleArp.h"
#include "engine/env/ModuleEnvelope.h"
#include "engine/modules/ModuleExtControl.h"
#include "engine/filter/ModuleFilter.h"
#include "engine/modules/ModuleFxChorus.h"
#include "engine/modules/ModuleFxCompressor.h"
#include "engine/modules/ModuleFxDelay.h"
#include "engine/modules/ModuleFxEqualizer.h"
#include "engine/modules/ModuleFxPhaser.h"
#include "engine/modules/ModuleFxRever.h"
#include "engine/modules/ModuleFxShaper.h"
#include "engine/mix/ModuleMixer.h"
#include "engine/modules/ModulePerfomance.h"
#include "engine/modules/ModuleStepper.h"

Module* createModuleEnvelope() { return new ModuleEnvelope(); }
Module* createModuleMixer() { return new ModuleMixer(); }
Module* createModuleFilter() { return new ModuleFilter(); }
Module* createModuleFxShaper() { return new ModuleFxShaper(); }
Module* createModuleFxPhaser() { return new ModuleFxPhaser(); }
Module* createModuleFxChorus() { return new ModuleFxChorus(); }
Module* createModuleFxDelay() { return new ModuleFxDelay(); }
Module* createModuleFxRever() { return new ModuleFxRever(); }
Module* createModuleFxCompressor() { return new ModuleFxCompressor(); }
Module* createModuleFxEqualizer() { return new ModuleFxEqualizer(); }
Module* createModulePerfomance() { return new ModulePerfomance(); }
Module* createModuleExtControl() { return new ModuleExtControl(); }
Module* createModuleStepper() { return new ModuleStepper(); }
Module* createModuleArp() { return new ModuleArp(); }
