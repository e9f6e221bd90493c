#pragma once
// The set-up record of one instrument variant: nodes, stems and codes. A fresh record holds the
// defaults; the plug-in overrides what it needs.
#include <string>

#include "platform/aax/AaxTypes.h"

struct AaxInstrumentSetup {
    bool globalMidiWanted = false;
    std::string globalMidiName = "GlobalMIDI";
    uint32_t globalMidiEventMask = 0xFFFF;
    bool inputMidiWanted = false;
    std::string inputMidiName = "InputMIDI";
    uint32_t inputMidiChannelMask = 0xFFFF;
    bool transportWanted = false;
    std::string transportName = "Transport";
    int32_t meterCount = 0;
    int32_t auxOutputStems = 0;
    int32_t inputStem = kAaxStemMono;
    int32_t outputStem = kAaxStemMono;
    bool hostGeneratedEditor = false;
    bool canBypass = true;
    AaxTypeId manufacturerId = aaxFourCC("none");
    AaxTypeId productId = aaxFourCC("none");
    AaxTypeId pluginId = aaxFourCC("none");
};
