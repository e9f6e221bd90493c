// The plug-in as a host sees it: loaded with dlopen, reached only through its exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/aax/AaxExports.h"
#include "platform/aax/AAX_ICollection.h"
#include "platform/aax/AaxEffectModel.h"
#include "support/TempDir.h"

namespace {

// Loads the built plug-in as a shared library and checks what it reports through its C entry
// points. A small loader opens the binary and resolves the entry points by name, and each test
// builds its own loader as a local. From there a test asks for the collection, walks down to the
// effect descriptor and its variants, and compares them with literal values. The last test also
// creates an instance through a proc found in the descriptor and watches how that changes the
// unload answer. Everything obtained this way belongs to the loaded binary, so it is usable only
// while the loader lives.
class Library {
public:
    Library() {
        // RTLD_NOW resolves undefined functions at load, so a missing dependency gives a null
        // handle here, not a crash at a later call. RTLD_LOCAL keeps the plug-in's symbols out of
        // the global lookup.
        handle = dlopen(ZELVO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        // Leaving before any dlsym keeps dlopen's error as the latest one, which is what the tests
        // print with dlerror().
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
        // This must come before dlclose, since the function's code is in the library. It also runs
        // in tests that never called startup.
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
    // dlsym does no C++ name mangling, so the plain C name and the mangled form need separate
    // lookups. In the mangled one, 21 and 15 are the lengths of the names that follow them.
    EXPECT_EQ(dlsym(lib.handle, "_Z21GetEffectDescriptionsP15AAX_ICollection"), nullptr);
    // Starts non-null so that the null check below proves the refused call cleared it.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(lib.classFactory("anything", &factory), -20009);
    EXPECT_EQ(factory, nullptr);
    uint64_t v = 0;
    EXPECT_EQ(lib.version(&v), kAaxOk);
    EXPECT_NE(v, 0u);
    EXPECT_EQ(lib.version(nullptr), kAaxErrBadArgument);
}

TEST(Description, OneEffectWithTwoInstrumentVariants) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    ASSERT_EQ(lib.startup(), kAaxOk);
    const AAX_ICollection* c = nullptr;
    ASSERT_EQ(lib.registerPlugin(&c), kAaxOk);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->effectCount(), 1);
    EXPECT_EQ(c->effectId(0), "com.tovlinsound.aax.zelvo.1.1");
    EXPECT_EQ(c->manufacturerName(), "Tovlin Darir");
    EXPECT_EQ(c->packageNames(), (std::vector<std::string>{"Zelvo-1.5 Plug-In", "Zelvo-1.5", "Zlv1"}));
    EXPECT_EQ(c->packageVersion(), 1u);

    const AAX_IEffectDescriptor& d = *c->effect(0);
    EXPECT_EQ(d.names(), (std::vector<std::string>{"Zelvo-1.5 AAX", "Zelvo-1.5", "Zlv1", "Zv"}));
    EXPECT_EQ(d.categories(), std::vector<uint32_t>{0x800});
    // Fatal, because element 0 is read next.
    ASSERT_EQ(d.resources().size(), 1u);
    EXPECT_EQ(d.resources()[0], (std::pair<int32_t, std::string>{1, "Zelvo_PageTable.xml"}));
    ASSERT_EQ(d.bypassParameters().size(), 1u);
    EXPECT_EQ(d.bypassParameters()[0], (std::pair<uint32_t, std::string>{0x800, "MasterBypassID"}));
    ASSERT_EQ(d.procs().size(), 2u);
    EXPECT_EQ(d.procs()[0].first, 0);
    EXPECT_EQ(d.procs()[1].first, 1);

    ASSERT_EQ(d.variants().size(), 2u);
    // Order matters: entry i is compared with variant i. The two differ in input stem, node name
    // and plug-in id.
    struct Expect {
        int32_t inputStem;
        const char* node;
        AaxTypeId plugin;
    } expected[] = {{kAaxStemMono, "Zelvo_Synthesizer", aaxFourCC("ZvM2")},
                    {kAaxStemStereo, "Zelvo_Synthesizer_S", aaxFourCC("ZvS2")}};
    for (int i = 0; i < 2; ++i) {
        const AaxInstrumentSetup& v = d.variants()[size_t(i)];
        EXPECT_EQ(v.inputStem, expected[i].inputStem);
        EXPECT_EQ(v.outputStem, kAaxStemStereo);
        EXPECT_TRUE(v.inputMidiWanted);
        EXPECT_EQ(v.inputMidiName, expected[i].node);
        EXPECT_EQ(v.inputMidiChannelMask, 1u);
        EXPECT_FALSE(v.globalMidiWanted);
        EXPECT_EQ(v.globalMidiEventMask, 0u);
        EXPECT_EQ(v.globalMidiName, "GlobalMIDI");
        EXPECT_TRUE(v.transportWanted);
        EXPECT_EQ(v.transportName, "Transport");
        EXPECT_TRUE(v.canBypass);
        EXPECT_FALSE(v.hostGeneratedEditor);
        EXPECT_EQ(v.manufacturerId, aaxFourCC("TLNS"));
        EXPECT_EQ(v.productId, aaxFourCC("Zlv2"));
        EXPECT_EQ(v.pluginId, expected[i].plugin);
    }

    AaxComponentInfo info{};
    EXPECT_EQ(lib.registerComponent(0, &info), kAaxOk);
    EXPECT_STREQ(info.effectId, "com.tovlinsound.aax.zelvo.1.1");
    EXPECT_EQ(info.numVariants, 2);
    // The collection holds one effect, so index 1 is the first one past the end.
    EXPECT_NE(lib.registerComponent(1, &info), kAaxOk);
}

TEST(Description, UnloadIsRefusedWhileAnInstanceLives) {
    // Declared before the loader, so it is destroyed after the library has been shut down and
    // closed.
    zelvo::test::UserDataScope scope;
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const AAX_ICollection* c = nullptr;
    ASSERT_EQ(lib.registerPlugin(&c), kAaxOk);
    EXPECT_EQ(lib.canUnload(), kAaxOk);
    auto* p = static_cast<AaxEffectModel*>(c->effect(0)->findProc(kAaxProcCreateParameters)());
    ASSERT_NE(p, nullptr);
    // Not fatal, so the instance is still deleted if this check fails.
    EXPECT_NE(lib.canUnload(), kAaxOk);
    // Has to happen before the loader goes out of scope and unmaps the library.
    delete p;
    EXPECT_EQ(lib.canUnload(), kAaxOk);
}

}  // namespace
