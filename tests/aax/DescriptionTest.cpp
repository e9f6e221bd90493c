// The plug-in as a host sees it: loaded with dlopen, reached only through its exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/aax/AAX_Exports.h"
#include "platform/aax/AAX_ICollection.h"
#include "platform/aax/AAX_IEffectParameters.h"
#include "support/TempDir.h"

namespace {

class Library {
public:
    Library() {
        handle = dlopen(ZELVO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        registerPlugin = reinterpret_cast<ZAAX_RegisterPluginFn>(dlsym(handle, "ZAAX_RegisterPlugin"));
        registerComponent = reinterpret_cast<ZAAX_RegisterComponentFn>(dlsym(handle, "ZAAX_RegisterComponent"));
        classFactory = reinterpret_cast<ZAAX_GetClassFactoryFn>(dlsym(handle, "ZAAX_GetClassFactory"));
        canUnload = reinterpret_cast<ZAAX_CanUnloadNowFn>(dlsym(handle, "ZAAX_CanUnloadNow"));
        startup = reinterpret_cast<ZAAX_StartupFn>(dlsym(handle, "ZAAX_Startup"));
        shutdown = reinterpret_cast<ZAAX_ShutdownFn>(dlsym(handle, "ZAAX_Shutdown"));
        version = reinterpret_cast<ZAAX_GetSDKVersionFn>(dlsym(handle, "ZAAX_GetSDKVersion"));
    }
    ~Library() {
        if (shutdown) shutdown();
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
    ZAAX_RegisterPluginFn registerPlugin = nullptr;
    ZAAX_RegisterComponentFn registerComponent = nullptr;
    ZAAX_GetClassFactoryFn classFactory = nullptr;
    ZAAX_CanUnloadNowFn canUnload = nullptr;
    ZAAX_StartupFn startup = nullptr;
    ZAAX_ShutdownFn shutdown = nullptr;
    ZAAX_GetSDKVersionFn version = nullptr;
};

TEST(Description, ExportsOnlyTheSevenEntryPoints) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    EXPECT_TRUE(lib.registerPlugin && lib.registerComponent && lib.classFactory && lib.canUnload && lib.startup &&
                lib.shutdown && lib.version);
    // Internal symbols stay inside the library.
    EXPECT_EQ(dlsym(lib.handle, "GetEffectDescriptions"), nullptr);
    EXPECT_EQ(dlsym(lib.handle, "_Z21GetEffectDescriptionsP15AAX_ICollection"), nullptr);
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(lib.classFactory("anything", &factory), -20009);
    EXPECT_EQ(factory, nullptr);
    uint64_t v = 0;
    EXPECT_EQ(lib.version(&v), AAX_SUCCESS);
    EXPECT_NE(v, 0u);
    EXPECT_EQ(lib.version(nullptr), AAX_ERROR_INVALID_ARGUMENT);
}

TEST(Description, OneEffectWithTwoInstrumentVariants) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_EQ(lib.startup(), AAX_SUCCESS);
    const AAX_ICollection* c = nullptr;
    ASSERT_EQ(lib.registerPlugin(&c), AAX_SUCCESS);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->NumEffects(), 1);
    EXPECT_EQ(c->EffectID(0), "com.tovlinsound.aax.zelvo.1.1");
    EXPECT_EQ(c->ManufacturerName(), "Tovlin Darir");
    EXPECT_EQ(c->PackageNames(), (std::vector<std::string>{"Zelvo-1.5 Plug-In", "Zelvo-1.5", "Zlv1"}));
    EXPECT_EQ(c->PackageVersion(), 1u);

    const AAX_IEffectDescriptor& d = *c->Effect(0);
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"Zelvo-1.5 AAX", "Zelvo-1.5", "Zlv1", "Zv"}));
    EXPECT_EQ(d.Categories(), std::vector<uint32_t>{0x800});
    ASSERT_EQ(d.Resources().size(), 1u);
    EXPECT_EQ(d.Resources()[0], (std::pair<int32_t, std::string>{1, "Zelvo_PageTable.xml"}));
    ASSERT_EQ(d.BypassParameters().size(), 1u);
    EXPECT_EQ(d.BypassParameters()[0], (std::pair<uint32_t, std::string>{0x800, "MasterBypassID"}));
    ASSERT_EQ(d.Procs().size(), 2u);
    EXPECT_EQ(d.Procs()[0].first, 0);
    EXPECT_EQ(d.Procs()[1].first, 1);

    ASSERT_EQ(d.Variants().size(), 2u);
    struct Expect {
        int32_t inputStem;
        const char* node;
        AAX_CTypeID plugin;
    } expected[] = {{AAX_eStemFormat_Mono, "Zelvo_Synthesizer", AAX_FourCC("ZvM2")},
                    {AAX_eStemFormat_Stereo, "Zelvo_Synthesizer_S", AAX_FourCC("ZvS2")}};
    for (int i = 0; i < 2; ++i) {
        const AAX_SInstrumentSetupInfo& v = d.Variants()[size_t(i)];
        EXPECT_EQ(v.mInputStemFormat, expected[i].inputStem);
        EXPECT_EQ(v.mOutputStemFormat, AAX_eStemFormat_Stereo);
        EXPECT_TRUE(v.mNeedsInputMIDI);
        EXPECT_EQ(v.mInputMIDINodeName, expected[i].node);
        EXPECT_EQ(v.mInputMIDIChannelMask, 1u);
        EXPECT_FALSE(v.mNeedsGlobalMIDI);
        EXPECT_EQ(v.mGlobalMIDIEventMask, 0u);
        EXPECT_EQ(v.mGlobalMIDINodeName, "GlobalMIDI");
        EXPECT_TRUE(v.mNeedsTransport);
        EXPECT_EQ(v.mTransportMIDINodeName, "Transport");
        EXPECT_TRUE(v.mCanBypass);
        EXPECT_FALSE(v.mUseHostGeneratedGUI);
        EXPECT_EQ(v.mManufacturerID, AAX_FourCC("TLNS"));
        EXPECT_EQ(v.mProductID, AAX_FourCC("Zlv2"));
        EXPECT_EQ(v.mPluginID, expected[i].plugin);
    }

    AAX_SComponentInfo info{};
    EXPECT_EQ(lib.registerComponent(0, &info), AAX_SUCCESS);
    EXPECT_STREQ(info.effectId, "com.tovlinsound.aax.zelvo.1.1");
    EXPECT_EQ(info.numVariants, 2);
    EXPECT_NE(lib.registerComponent(1, &info), AAX_SUCCESS);
}

TEST(Description, UnloadIsRefusedWhileAnInstanceLives) {
    zelvo::test::UserDataScope scope;
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const AAX_ICollection* c = nullptr;
    ASSERT_EQ(lib.registerPlugin(&c), AAX_SUCCESS);
    EXPECT_EQ(lib.canUnload(), AAX_SUCCESS);
    auto* p = static_cast<AAX_IEffectParameters*>(c->Effect(0)->GetProc(kAAX_ProcPtrID_Create_EffectParameters)());
    ASSERT_NE(p, nullptr);
    EXPECT_NE(lib.canUnload(), AAX_SUCCESS);
    delete p;
    EXPECT_EQ(lib.canUnload(), AAX_SUCCESS);
}

}  // namespace
