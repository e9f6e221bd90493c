/*
 * Forwards one instrument variant's setup to the effect descriptor, refusing a null descriptor
 * before it is used.
 */
#include "platform/aax/AAX_CInstrumentParameters.h"

AaxResult AAX_CInstrumentParameters::describeVariant(AAX_IEffectDescriptor* descriptor,
                                                      const AaxInstrumentSetup& setup) {
    if (!descriptor) return kAaxErrBadArgument;
    return descriptor->addVariant(setup);
}
