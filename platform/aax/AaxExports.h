#pragma once
// The seven entry points a plug-in library exports. A host finds them by name (dlsym) and never
// reaches the library otherwise; objects come from the creation procedures of the descriptors.
// Every entry point catches all exceptions and answers kAaxErrUnexpected instead.
#include "platform/aax/AaxTypes.h"

class AAX_ICollection;

// Supplied by the plug-in: fills the collection with its effects.
AaxResult GetEffectDescriptions(AAX_ICollection* collection);

struct AaxComponentInfo {
    char effectId[128];
    int32_t numVariants;
};

extern "C" {
// [main thread] Describes the library; the collection stays valid until the shutdown export.
AaxResult ZAAX_RegisterPlugin(const AAX_ICollection** collection);
// [main thread] The component (effect) at index; kAaxErrBadArgument past the last one.
AaxResult ZAAX_RegisterComponent(int32_t index, AaxComponentInfo* info);
// [main thread] Class factory of a component-object framework; not implemented by this layer.
AaxResult ZAAX_GetClassFactory(const char* classId, void** factory);
// [main thread] kAaxOk when no instance is alive and the library may be unloaded, else 1.
AaxResult ZAAX_CanUnloadNow();
// [main thread] Before any other call but the SDK version.
AaxResult ZAAX_Startup();
// [main thread] After the last instance is gone; frees the collection.
AaxResult ZAAX_Shutdown();
// [any thread]
AaxResult ZAAX_GetSDKVersion(uint64_t* version);
}

// names and signatures for a host's dlsym.
using ZAAX_RegisterPluginFn = AaxResult (*)(const AAX_ICollection**);
using ZAAX_RegisterComponentFn = AaxResult (*)(int32_t, AaxComponentInfo*);
using ZAAX_GetClassFactoryFn = AaxResult (*)(const char*, void**);
using ZAAX_CanUnloadNowFn = AaxResult (*)();
using ZAAX_StartupFn = AaxResult (*)();
using ZAAX_ShutdownFn = AaxResult (*)();
using ZAAX_GetSDKVersionFn = AaxResult (*)(uint64_t*);
