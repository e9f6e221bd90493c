// The host parameters the plug-in publishes and the host and editor paths through them.
#include <gtest/gtest.h>

#include <cmath>

#include "TestHost.h"
#include "core/ParameterIndexes.h"
#include "core/ParameterTable.h"
#include "platform/aax/AaxHostParameter.h"

namespace {

using zelvo::test::TestHost;
using zelvo::test::UserDataScope;

// These tests run one plug-in instance, made by the test host, and read its parameters from
// several sides: the published parameter objects, the value the plug-in reports for an id, and the
// core's own value. The bypass parameter takes host position 0, so core parameter i is found at
// host position i + 1 throughout. Values are normalized; a discrete parameter spreads 1000 states
// over 0 to 1, with state k at k / 999. Each test gets a new fixture, so a value or state name set
// in one does not reach the next.
class ParametersTest : public ::testing::Test {
protected:
    UserDataScope scope;
    TestHost host;
    // Declared after the host because its initializer calls it; members are destroyed in reverse
    // order, so the plug-in goes before the host and the user data scope.
    std::unique_ptr<Zelvo_Parameters> plugin = host.makeInstance();

    const AaxHostParameter* byId(const std::string& id) const {
        for (int32_t i = 0; i < plugin->parameterCount(); ++i)
            if (plugin->parameterAt(i)->id() == id) return plugin->parameterAt(i);
        return nullptr;
    }
    double hostValue(const char* id) const {
        // Starts outside the normalized range, so a call that fails to write the value cannot pass
        // for a valid reading. The check below is an EXPECT because ASSERT needs a function
        // returning void.
        double v = -1;
        EXPECT_EQ(plugin->parameterValue(id, &v), kAaxOk);
        return v;
    }
};

TEST_F(ParametersTest, BypassFirstThen725InIndexOrder) {
    ASSERT_TRUE(plugin);
    // 725 core parameters plus the bypass. Fatal, because the loop below reads positions up to
    // 725.
    ASSERT_EQ(plugin->parameterCount(), 726);
    const AaxHostParameter* bypass = plugin->parameterAt(0);
    EXPECT_EQ(bypass->id(), "MasterBypassID");
    EXPECT_EQ(bypass->name(), "Bypass");
    EXPECT_EQ(bypass->valueType(), kAaxValueBool);
    EXPECT_EQ(bypass->stepCount(), 2);
    EXPECT_TRUE(bypass->automatable());
    EXPECT_EQ(bypass->valueText(0.0), "Off");
    EXPECT_EQ(bypass->valueText(1.0), "On");
    for (int i = 0; i < 725; ++i) {
        const AaxHostParameter* p = plugin->parameterAt(i + 1);
        ASSERT_EQ(p->id(), parameterDefinition(i).name) << i;
        EXPECT_EQ(p->name(), p->id());
        // Core parameters 0 and 1 are the two that the host may not automate.
        EXPECT_EQ(p->automatable(), i > 1) << i;
        EXPECT_EQ(plugin->getParameterIndex(p->id()), i);
        EXPECT_STREQ(plugin->getParameterId(i), p->id().c_str());
        const ParameterDefinition& def = parameterDefinition(i);
        if (def.steps == 1000) {
            EXPECT_EQ(p->valueType(), kAaxValueInt) << i;
            EXPECT_EQ(p->kind(), kAaxDiscrete) << i;
            EXPECT_EQ(p->stepCount(), 1000) << i;
        } else {
            EXPECT_EQ(p->valueType(), kAaxValueFloat) << i;
            EXPECT_EQ(p->kind(), kAaxContinuous) << i;
        }
    }
    // The bypass exists on the host side alone, so it has no core index and gives the same -1 as
    // an unknown id.
    EXPECT_EQ(plugin->getParameterIndex("MasterBypassID"), -1);
    EXPECT_EQ(plugin->getParameterIndex("nonsense"), -1);
    EXPECT_EQ(plugin->getParameterId(kParameterCount), nullptr);
}

TEST_F(ParametersTest, DiscreteStatesAreWordsPaddedWithNA) {
    const AaxHostParameter* mode = byId("flt1_mode");
    ASSERT_NE(mode, nullptr);
    // State 0 lies at 0.0 and state 999 at exactly 1.0, hence the division by 999 and not 1000.
    auto stateText = [](const AaxHostParameter* p, int k) { return p->valueText(k / 999.0); };
    EXPECT_EQ(stateText(mode, 0), "LP4");
    EXPECT_EQ(stateText(mode, 3), "Peak");
    EXPECT_EQ(stateText(mode, 4), "-");   // placeholder positions of the compacted list
    EXPECT_EQ(stateText(mode, 6), "N/A");
    EXPECT_EQ(stateText(mode, 999), "N/A");
    // A switch with two words and no steps is a continuous parameter with two decimals.
    for (int i = 0; i < 725; ++i) {
        const ParameterDefinition& def = parameterDefinition(i);
        // Only the first parameter of this kind is checked; the break ends the search.
        if (def.isStepped() && def.steps == 0) {
            const AaxHostParameter* p = byId(def.name);
            EXPECT_EQ(p->kind(), kAaxContinuous) << def.name;
            EXPECT_EQ(p->valueText(0.5), "0.50") << def.name;
            break;
        }
    }
    // A matrix source holding item number 17 shows the word the editor shows for it.
    const AaxHostParameter* source = plugin->parameterAt(288 + 1);
    ASSERT_NE(source, nullptr);
    // Core index 288 is read at host position 289; item 17 is sent as 17 / 999, about 0.017.
    EXPECT_EQ(source->valueText(17 / 999.0), "ModWheel") << source->id();
}

TEST_F(ParametersTest, HostCallsReachTheCoreAndUnknownIdsAreRefused) {
    EXPECT_EQ(plugin->SetParameterNormalizedValue("nonsense", 0.3), kAaxErrNoSuchParameter);
    EXPECT_EQ(plugin->UpdateParameterNormalizedValue("nonsense", 0.3, kAaxFromUnspecified), kAaxErrNoSuchParameter);
    EXPECT_EQ(plugin->UpdateParameterNormalizedRelative("nonsense", 0.1), kAaxErrNoSuchParameter);
    const int volume = 9;
    const char* id = plugin->getParameterId(volume);
    EXPECT_EQ(plugin->SetParameterNormalizedValue(id, 0.25), kAaxOk);
    EXPECT_FLOAT_EQ(plugin->getCore()->getParameter(volume), 0.25f);
    // The step is added to the 0.25 set above: 0.25 + 0.9 = 1.15, which is cut to 1.
    EXPECT_EQ(plugin->UpdateParameterNormalizedRelative(id, 0.9), kAaxOk);   // clamped to 1
    EXPECT_FLOAT_EQ(plugin->getCore()->getParameter(volume), 1.0f);
    EXPECT_DOUBLE_EQ(hostValue(id), 1.0);
}

// Every state of a discrete parameter sent from the editor comes back as itself on the host and
// in the core (the quantisation of the editor path used to return indices from 101 on one lower).
TEST_F(ParametersTest, EditorValuesOfEveryStateRoundTrip) {
    const int target = 289;   // a matrix target: item numbers up to 229
    const AaxHostParameter* p = plugin->parameterAt(target + 1);
    ASSERT_EQ(p->stepCount(), 1000);
    for (int k = 0; k < 1000; ++k) {
        // The factor is slightly below 1 / 999, so state 101 scales back to about 100.9999999:
        // truncating would give 100, and the editor path has to round to the nearest state.
        float editorValue = float(k) * 0.001001001f;
        ASSERT_EQ(plugin->setParameterFromGui(target, editorValue), kAaxOk);
        ASSERT_EQ(int(std::lround(p->normalizedValue() * 999.0)), k) << "state " << k;
        // Truncation is right here because the factor is 999.99: state k at k / 999 gives k plus
        // at most 0.99, so 101 becomes about 101.1 and 999 becomes 999.99.
        ASSERT_EQ(int((1000.0f - 0.01f) * plugin->getCore()->getParameter(target)), k) << "state " << k;
    }
    // A continuous value passes unchanged.
    ASSERT_EQ(plugin->setParameterFromGui(P::volume, 0.123f), kAaxOk);
    // Compared as float, since widening 0.123f to double does not give the double 0.123.
    EXPECT_FLOAT_EQ(float(hostValue("volume")), 0.123f);
    // Unlike an unknown id on the host calls, an index out of range is answered with kAaxOk.
    EXPECT_EQ(plugin->setParameterFromGui(800, 0.5f), kAaxOk);   // no such index: nothing
}

TEST_F(ParametersTest, BypassFollowsTheConfirmedValue) {
    struct Step {
        double value;
        bool bypassed;
    } steps[] = {{1.0, true}, {1.0, true}, {0.0, false}, {0.0, false}, {0.7, true}, {0.5, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(plugin->UpdateParameterNormalizedValue("MasterBypassID", s.value, kAaxFromParameter), kAaxOk);
        EXPECT_EQ(plugin->isBypassed(), s.bypassed) << "after " << s.value;
    }
}

TEST_F(ParametersTest, StateNamesOfFilterModeCanBeReplaced) {
    // Names are split at runs of spaces and tabs, and the lone dash takes up no state: LP3 becomes
    // state 2 and LP4 state 3.
    plugin->setParameterStateNames("flt1_mode", "  LP1 LP2 - LP3\tLP4 ");
    const AaxHostParameter* mode = byId("flt1_mode");
    EXPECT_EQ(mode->valueText(0.0), "LP1");
    EXPECT_EQ(mode->valueText(2 / 999.0), "LP3");
    EXPECT_EQ(mode->valueText(3 / 999.0), "LP4");
    plugin->setParameterStateNames("volume", "a b");   // not an integer parameter: ignored
    EXPECT_EQ(byId("volume")->valueText(0.5), "0.50");
}

}  // namespace
