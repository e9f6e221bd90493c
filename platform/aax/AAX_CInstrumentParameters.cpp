#include "platform/aax/AAX_CInstrumentParameters.h"

AAX_Result AAX_CInstrumentParameters::StaticDescribe(AAX_IEffectDescriptor* descriptor,
                                                      const AAX_SInstrumentSetupInfo& setup) {
    if (!descriptor) return AAX_ERROR_INVALID_ARGUMENT;
    return descriptor->AddVariant(setup);
}
