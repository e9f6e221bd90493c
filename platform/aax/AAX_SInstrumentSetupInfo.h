#pragma once
// The set-up record of one instrument variant: nodes, stems and codes. A fresh record holds the
// defaults; the plug-in overrides what it needs.
#include <string>

#include "platform/aax/AAX.h"

struct AAX_SInstrumentSetupInfo {
    bool mNeedsGlobalMIDI = false;
    std::string mGlobalMIDINodeName = "GlobalMIDI";
    uint32_t mGlobalMIDIEventMask = 0xFFFF;
    bool mNeedsInputMIDI = false;
    std::string mInputMIDINodeName = "InputMIDI";
    uint32_t mInputMIDIChannelMask = 0xFFFF;
    bool mNeedsTransport = false;
    std::string mTransportMIDINodeName = "Transport";
    int32_t mNumMeters = 0;
    int32_t mNumAuxOutputStems = 0;
    int32_t mInputStemFormat = AAX_eStemFormat_Mono;
    int32_t mOutputStemFormat = AAX_eStemFormat_Mono;
    bool mUseHostGeneratedGUI = false;
    bool mCanBypass = true;
    AAX_CTypeID mManufacturerID = AAX_FourCC("none");
    AAX_CTypeID mProductID = AAX_FourCC("none");
    AAX_CTypeID mPluginID = AAX_FourCC("none");
};
