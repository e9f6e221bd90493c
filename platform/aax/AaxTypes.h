#pragma once
// Basic types, result codes and constants of our host-interface layer. The plug-in and the host
// program both include it; values that travel across the library boundary keep fixed widths.
#include <cstdint>

using AaxResult = int32_t;
using AaxTypeId = uint32_t;          // four-character code, first character in the top byte
using AaxParamId = const char*;

// Result codes. Zero is success; the host treats every negative value as a refusal.
enum : AaxResult {
    kAaxOk = 0,
    kAaxErrNoSuchParameter = -20001,   // no parameter with that ID
    kAaxErrBadArgument = -20002,
    kAaxErrCoreAllocation = -20004,        // the instance core could not be created
    kAaxErrNoSuchChunk = -20006,    // no chunk with that index or ID
    kAaxErrBadChunk = -20007,              // a chunk's contents could not be restored
    kAaxErrNotImplemented = -20009,
    kAaxErrUnexpected = static_cast<int32_t>(0x8000FFFFu),   // an exception stopped at an export
};

constexpr AaxTypeId aaxFourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// Stem formats: channel count in the low 16 bits.
enum AaxStemFormat : int32_t {
    kAaxStemNone = 0,
    kAaxStemMono = 0x00001,
    kAaxStemStereo = 0x10002,
};
inline int aaxStemChannels(int32_t stem) { return stem & 0xFFFF; }

enum AaxCategory : uint32_t {
    kAaxCategorySoftwareGenerator = 0x800,   // software instruments
};

enum AaxResourceType : int32_t {
    kAaxResourcePageTable = 1,
};

// Creation procedures a descriptor offers; the host creates objects only through these.
enum AaxProcId : int32_t {
    kAaxProcCreateParameters = 0,
    kAaxProcCreateEditor = 1,
};

enum AaxValueType : int32_t {
    kAaxValueBool = 0,
    kAaxValueInt = 1,
    kAaxValueFloat = 2,
};

enum AaxParameterKind : int32_t {
    kAaxDiscrete = 0,
    kAaxContinuous = 1,
};

// Who changed a parameter, as the host reports it in its confirmations.
enum AaxUpdateSource : int32_t {
    kAaxFromUnspecified = 0,
    kAaxFromParameter = 1,
    kAaxFromChunk = 2,
    kAaxFromDelay = 3,
};

// The transport counts 960000 ticks per quarter note.
constexpr int64_t kAaxTicksPerQuarter = 960000;

// Version of this interface layer, answered by the SDK-version export.
constexpr uint64_t kAaxLayerVersion = 0x0001000000020000ull;
