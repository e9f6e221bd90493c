#pragma once
// Basic types, result codes and constants of our host-interface layer. The plug-in and the host
// program both include it; values that travel across the library boundary keep fixed widths.
#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;          // four-character code, first character in the top byte
using AAX_CParamID = const char*;

// Result codes. Zero is success; the host treats every negative value as a refusal.
enum : AAX_Result {
    AAX_SUCCESS = 0,
    AAX_ERROR_INVALID_PARAMETER_ID = -20001,   // no parameter with that ID
    AAX_ERROR_INVALID_ARGUMENT = -20002,
    AAX_ERROR_CORE_ALLOCATION = -20004,        // the instance core could not be created
    AAX_ERROR_INVALID_CHUNK_INDEX = -20006,    // no chunk with that index or ID
    AAX_ERROR_BAD_CHUNK = -20007,              // a chunk's contents could not be restored
    AAX_ERROR_UNIMPLEMENTED = -20009,
    AAX_ERROR_UNEXPECTED = static_cast<int32_t>(0x8000FFFFu),   // an exception stopped at an export
};

constexpr AAX_CTypeID AAX_FourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// Stem formats: channel count in the low 16 bits.
enum AAX_EStemFormat : int32_t {
    AAX_eStemFormat_None = 0,
    AAX_eStemFormat_Mono = 0x00001,
    AAX_eStemFormat_Stereo = 0x10002,
};
inline int AAX_StemChannelCount(int32_t stem) { return stem & 0xFFFF; }

enum AAX_EPlugInCategory : uint32_t {
    AAX_ePlugInCategory_SWGenerators = 0x800,   // software instruments
};

enum AAX_EResourceType : int32_t {
    AAX_eResourceType_PageTable = 1,
};

// Creation procedures a descriptor offers; the host creates objects only through these.
enum AAX_EProcPtrID : int32_t {
    kAAX_ProcPtrID_Create_EffectParameters = 0,
    kAAX_ProcPtrID_Create_EffectGUI = 1,
};

enum AAX_EParameterValueType : int32_t {
    AAX_eParameterValueType_Bool = 0,
    AAX_eParameterValueType_Int = 1,
    AAX_eParameterValueType_Float = 2,
};

enum AAX_EParameterType : int32_t {
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1,
};

// Who changed a parameter, as the host reports it in its confirmations.
enum AAX_EUpdateSource : int32_t {
    AAX_eUpdateSource_Unspecified = 0,
    AAX_eUpdateSource_Parameter = 1,
    AAX_eUpdateSource_Chunk = 2,
    AAX_eUpdateSource_Delay = 3,
};

// The transport counts 960000 ticks per quarter note.
constexpr int64_t AAX_kTicksPerQuarter = 960000;

// Version of this interface layer, answered by the SDK-version export.
constexpr uint64_t AAX_kLayerVersion = 0x0001000000020000ull;
