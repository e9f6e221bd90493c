#pragma once

class Module;

// Factories: each returns a new, not yet initialised module (empty short name). The envelope
// factory serves env1-env4 and the step-modulator factory both step modulators. The MIDI module,
// the LFOs and the oscillators are built with their constructors.
Module* createModuleEnvelope();
Module* createModuleMixer();
Module* createModuleFilter();
Module* createModuleFxShaper();
Module* createModuleFxPhaser();
Module* createModuleFxChorus();
Module* createModuleFxDelay();
Module* createModuleFxRever();
Module* createModuleFxCompressor();
Module* createModuleFxEqualizer();
Module* createModulePerfomance();
Module* createModuleExtControl();
Module* createModuleStepper();
Module* createModuleArp();
