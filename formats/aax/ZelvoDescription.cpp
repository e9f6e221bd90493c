// What the plug-in tells a host about itself when the host enumerates the library.
#include "formats/aax/Zelvo_Parameters.h"
#include "formats/aax/Zelvo_GUI.h"
#include "platform/aax/AaxExports.h"
#include "platform/aax/AAX_ICollection.h"

namespace {

constexpr const char* kEffectId = "com.tovlinsound.aax.zelvo.1.1";
constexpr AaxTypeId kManufacturerId = aaxFourCC("TLNS");
constexpr AaxTypeId kProductId = aaxFourCC("Zlv2");
constexpr AaxTypeId kMonoInputPluginId = aaxFourCC("ZvM2");
constexpr AaxTypeId kStereoInputPluginId = aaxFourCC("ZvS2");

// Both variants share the stereo output, manufacturer and product, so the plug-in id is what tells
// them apart; each variant needs its own.
AaxInstrumentSetup variantSetup(int32_t inputStem, const char* midiNodeName, AaxTypeId pluginId) {
    AaxInstrumentSetup setup;   // defaults first, then what this plug-in needs
    setup.globalMidiWanted = false;
    setup.globalMidiEventMask = 0;
    setup.inputMidiWanted = true;
    setup.inputMidiName = midiNodeName;
    // Zelvo_Parameters::processMidi strips the channel from each status byte, so notes from
    // further channels would all play alike if this mask let them in.
    setup.inputMidiChannelMask = 1;
    // RenderAudio takes tempo, song position and play state from the transport node; without one,
    // playing stays false and the tempo is left as it was.
    setup.transportWanted = true;
    setup.inputStem = inputStem;
    setup.outputStem = kAaxStemStereo;
    setup.manufacturerId = kManufacturerId;
    setup.productId = kProductId;
    setup.pluginId = pluginId;
    return setup;
}

}  // namespace

AaxResult GetEffectDescriptions(AAX_ICollection* collection) {
    AAX_IEffectDescriptor* d = collection->newDescriptor();
    d->AddName("Zelvo-1.5 AAX");
    d->AddName("Zelvo-1.5");
    d->AddName("Zlv1");
    d->AddName("Zv");
    d->AddCategory(kAaxCategorySoftwareGenerator);
    d->AddResourceInfo(kAaxResourcePageTable, "Zelvo_PageTable.xml");
    // The same constant names the Bypass parameter that Zelvo_Parameters::initialize registers, so
    // host and instance agree on the id.
    d->AddCategoryBypassParameter(kAaxCategorySoftwareGenerator, Zelvo_Parameters::kBypassID);
    AAX_CInstrumentParameters::describeVariant(d, variantSetup(kAaxStemMono, "Zelvo_Synthesizer", kMonoInputPluginId));
    AAX_CInstrumentParameters::describeVariant(d, variantSetup(kAaxStemStereo, "Zelvo_Synthesizer_S", kStereoInputPluginId));
    d->AddProcPtr(&Zelvo_Parameters::create, kAaxProcCreateParameters);
    d->AddProcPtr(&Zelvo_GUI::create, kAaxProcCreateEditor);
    // The descriptor is filled in before it is handed over. Only this call's result is returned;
    // the manufacturer and package details below are set even if it fails.
    AaxResult result = collection->AddEffect(kEffectId, d);
    collection->SetManufacturerName("Tovlin Darir");
    collection->AddPackageName("Zelvo-1.5 Plug-In");
    collection->AddPackageName("Zelvo-1.5");
    collection->AddPackageName("Zlv1");
    collection->SetPackageVersion(1);
    return result;
}
