#pragma once
// The seven entry points a plug-in library exports. A host finds them by name (dlsym) and never
// reaches the library otherwise; objects come from the creation procedures of the descriptors.
// Every entry point catches all exceptions and answers AAX_ERROR_UNEXPECTED instead.
#include "platform/aax/AAX.h"

class AAX_ICollection;

// Supplied by the plug-in: fills the collection with its effects.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

struct AAX_SComponentInfo {
    char effectId[128];
    int32_t numVariants;
};

extern "C" {
// [main thread] Describes the library; the collection stays valid until the shutdown export.
AAX_Result ZAAX_RegisterPlugin(const AAX_ICollection** collection);
// [main thread] The component (effect) at index; AAX_ERROR_INVALID_ARGUMENT past the last one.
AAX_Result ZAAX_RegisterComponent(int32_t index, AAX_SComponentInfo* info);
// [main thread] Class factory of a component-object framework; not implemented by this layer.
AAX_Result ZAAX_GetClassFactory(const char* classId, void** factory);
// [main thread] AAX_SUCCESS when no instance is alive and the library may be unloaded, else 1.
AAX_Result ZAAX_CanUnloadNow();
// [main thread] Before any other call but the SDK version.
AAX_Result ZAAX_Startup();
// [main thread] After the last instance is gone; frees the collection.
AAX_Result ZAAX_Shutdown();
// [any thread]
AAX_Result ZAAX_GetSDKVersion(uint64_t* version);
}

// Names and signatures for a host's dlsym.
using ZAAX_RegisterPluginFn = AAX_Result (*)(const AAX_ICollection**);
using ZAAX_RegisterComponentFn = AAX_Result (*)(int32_t, AAX_SComponentInfo*);
using ZAAX_GetClassFactoryFn = AAX_Result (*)(const char*, void**);
using ZAAX_CanUnloadNowFn = AAX_Result (*)();
using ZAAX_StartupFn = AAX_Result (*)();
using ZAAX_ShutdownFn = AAX_Result (*)();
using ZAAX_GetSDKVersionFn = AAX_Result (*)(uint64_t*);
