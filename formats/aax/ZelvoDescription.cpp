// What the plug-in tells a host about itself when the host enumerates the library.
#include "formats/aax/Zelvo_Parameters.h"
#include "formats/aax/Zelvo_GUI.h"
#include "platform/aax/AAX_Exports.h"
#include "platform/aax/AAX_ICollection.h"

namespace {

constexpr const char* kEffectId = "com.tovlinsound.aax.zelvo.1.1";
constexpr AAX_CTypeID kManufacturerId = AAX_FourCC("TLNS");
constexpr AAX_CTypeID kProductId = AAX_FourCC("Zlv2");
constexpr AAX_CTypeID kMonoInputPluginId = AAX_FourCC("ZvM2");
constexpr AAX_CTypeID kStereoInputPluginId = AAX_FourCC("ZvS2");

AAX_SInstrumentSetupInfo variantSetup(int32_t inputStem, const char* midiNodeName, AAX_CTypeID pluginId) {
    AAX_SInstrumentSetupInfo setup;   // defaults first, then what this plug-in needs
    setup.mNeedsGlobalMIDI = false;
    setup.mGlobalMIDIEventMask = 0;
    setup.mNeedsInputMIDI = true;
    setup.mInputMIDINodeName = midiNodeName;
    setup.mInputMIDIChannelMask = 1;
    setup.mNeedsTransport = true;
    setup.mInputStemFormat = inputStem;
    setup.mOutputStemFormat = AAX_eStemFormat_Stereo;
    setup.mManufacturerID = kManufacturerId;
    setup.mProductID = kProductId;
    setup.mPluginID = pluginId;
    return setup;
}

}  // namespace

AAX_Result GetEffectDescriptions(AAX_ICollection* collection) {
    AAX_IEffectDescriptor* d = collection->NewDescriptor();
    d->AddName("Zelvo-1.5 AAX");
    d->AddName("Zelvo-1.5");
    d->AddName("Zlv1");
    d->AddName("Zv");
    d->AddCategory(AAX_ePlugInCategory_SWGenerators);
    d->AddResourceInfo(AAX_eResourceType_PageTable, "Zelvo_PageTable.xml");
    d->AddCategoryBypassParameter(AAX_ePlugInCategory_SWGenerators, Zelvo_Parameters::kBypassID);
    AAX_CInstrumentParameters::StaticDescribe(d, variantSetup(AAX_eStemFormat_Mono, "Zelvo_Synthesizer", kMonoInputPluginId));
    AAX_CInstrumentParameters::StaticDescribe(d, variantSetup(AAX_eStemFormat_Stereo, "Zelvo_Synthesizer_S", kStereoInputPluginId));
    d->AddProcPtr(&Zelvo_Parameters::create, kAAX_ProcPtrID_Create_EffectParameters);
    d->AddProcPtr(&Zelvo_GUI::create, kAAX_ProcPtrID_Create_EffectGUI);
    AAX_Result result = collection->AddEffect(kEffectId, d);
    collection->SetManufacturerName("Tovlin Darir");
    collection->AddPackageName("Zelvo-1.5 Plug-In");
    collection->AddPackageName("Zelvo-1.5");
    collection->AddPackageName("Zlv1");
    collection->SetPackageVersion(1);
    return result;
}
