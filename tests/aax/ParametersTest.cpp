// The host parameters the plug-in publishes and the host and editor paths through them.
#include <gtest/gtest.h>

#include <cmath>

#include "TestHost.h"
#include "core/ParameterTable.h"
#include "platform/aax/AAX_IParameter.h"

namespace {

using zelvo::test::TestHost;
using zelvo::test::UserDataScope;

class ParametersTest : public ::testing::Test {
protected:
    UserDataScope scope;
    TestHost host;
    std::unique_ptr<Zelvo_Parameters> plugin = host.makeInstance();

    const AAX_IParameter* byId(const std::string& id) const {
        for (int32_t i = 0; i < plugin->GetNumberOfParameters(); ++i)
            if (plugin->GetParameterAt(i)->Identifier() == id) return plugin->GetParameterAt(i);
        return nullptr;
    }
    double hostValue(const char* id) const {
        double v = -1;
        EXPECT_EQ(plugin->GetParameterNormalizedValue(id, &v), AAX_SUCCESS);
        return v;
    }
};

TEST_F(ParametersTest, BypassFirstThen725InIndexOrder) {
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin->GetNumberOfParameters(), 726);
    const AAX_IParameter* bypass = plugin->GetParameterAt(0);
    EXPECT_EQ(bypass->Identifier(), "MasterBypassID");
    EXPECT_EQ(bypass->Name(), "Bypass");
    EXPECT_EQ(bypass->GetValueType(), AAX_eParameterValueType_Bool);
    EXPECT_EQ(bypass->GetNumberOfSteps(), 2);
    EXPECT_TRUE(bypass->Automatable());
    EXPECT_EQ(bypass->GetValueString(0.0), "Off");
    EXPECT_EQ(bypass->GetValueString(1.0), "On");
    for (int i = 0; i < 725; ++i) {
        const AAX_IParameter* p = plugin->GetParameterAt(i + 1);
        ASSERT_EQ(p->Identifier(), parameterDefinition(i).name) << i;
        EXPECT_EQ(p->Name(), p->Identifier());
        EXPECT_EQ(p->Automatable(), i > 1) << i;
        EXPECT_EQ(plugin->getParameterIndex(p->Identifier()), i);
        EXPECT_STREQ(plugin->getParameterId(i), p->Identifier().c_str());
        const ParameterDefinition& def = parameterDefinition(i);
        if (def.steps == 1000) {
            EXPECT_EQ(p->GetValueType(), AAX_eParameterValueType_Int) << i;
            EXPECT_EQ(p->GetType(), AAX_eParameterType_Discrete) << i;
            EXPECT_EQ(p->GetNumberOfSteps(), 1000) << i;
        } else {
            EXPECT_EQ(p->GetValueType(), AAX_eParameterValueType_Float) << i;
            EXPECT_EQ(p->GetType(), AAX_eParameterType_Continuous) << i;
        }
    }
    EXPECT_EQ(plugin->getParameterIndex("MasterBypassID"), -1);
    EXPECT_EQ(plugin->getParameterIndex("nonsense"), -1);
    EXPECT_EQ(plugin->getParameterId(725), nullptr);
}

TEST_F(ParametersTest, DiscreteStatesAreWordsPaddedWithNA) {
    const AAX_IParameter* mode = byId("flt1_mode");
    ASSERT_NE(mode, nullptr);
    auto stateText = [](const AAX_IParameter* p, int k) { return p->GetValueString(k / 999.0); };
    EXPECT_EQ(stateText(mode, 0), "LP4");
    EXPECT_EQ(stateText(mode, 3), "Peak");
    EXPECT_EQ(stateText(mode, 4), "-");   // placeholder positions of the compacted list
    EXPECT_EQ(stateText(mode, 6), "N/A");
    EXPECT_EQ(stateText(mode, 999), "N/A");
    // A switch with two words and no steps is a continuous parameter with two decimals.
    for (int i = 0; i < 725; ++i) {
        const ParameterDefinition& def = parameterDefinition(i);
        if (def.isStepped() && def.steps == 0) {
            const AAX_IParameter* p = byId(def.name);
            EXPECT_EQ(p->GetType(), AAX_eParameterType_Continuous) << def.name;
            EXPECT_EQ(p->GetValueString(0.5), "0.50") << def.name;
            break;
        }
    }
    // A matrix source holding item number 17 shows the word the editor shows for it.
    const AAX_IParameter* source = plugin->GetParameterAt(288 + 1);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetValueString(17 / 999.0), "ModWheel") << source->Identifier();
}

TEST_F(ParametersTest, HostCallsReachTheCoreAndUnknownIdsAreRefused) {
    EXPECT_EQ(plugin->SetParameterNormalizedValue("nonsense", 0.3), AAX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(plugin->UpdateParameterNormalizedValue("nonsense", 0.3, AAX_eUpdateSource_Unspecified), AAX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(plugin->UpdateParameterNormalizedRelative("nonsense", 0.1), AAX_ERROR_INVALID_PARAMETER_ID);
    const int volume = 9;
    const char* id = plugin->getParameterId(volume);
    EXPECT_EQ(plugin->SetParameterNormalizedValue(id, 0.25), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(plugin->getCore()->getParameter(volume), 0.25f);
    EXPECT_EQ(plugin->UpdateParameterNormalizedRelative(id, 0.9), AAX_SUCCESS);   // clamped to 1
    EXPECT_FLOAT_EQ(plugin->getCore()->getParameter(volume), 1.0f);
    EXPECT_DOUBLE_EQ(hostValue(id), 1.0);
}

// Every state of a discrete parameter sent from the editor comes back as itself on the host and
// in the core (the quantisation of the editor path used to return indices from 101 on one lower).
TEST_F(ParametersTest, EditorValuesOfEveryStateRoundTrip) {
    const int target = 289;   // a matrix target: item numbers up to 229
    const AAX_IParameter* p = plugin->GetParameterAt(target + 1);
    ASSERT_EQ(p->GetNumberOfSteps(), 1000);
    for (int k = 0; k < 1000; ++k) {
        float editorValue = float(k) * 0.001001001f;
        ASSERT_EQ(plugin->setParameterFromGui(target, editorValue), AAX_SUCCESS);
        ASSERT_EQ(int(std::lround(p->GetNormalizedValue() * 999.0)), k) << "state " << k;
        ASSERT_EQ(int((1000.0f - 0.01f) * plugin->getCore()->getParameter(target)), k) << "state " << k;
    }
    // A continuous value passes unchanged.
    ASSERT_EQ(plugin->setParameterFromGui(9, 0.123f), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(float(hostValue("volume")), 0.123f);
    EXPECT_EQ(plugin->setParameterFromGui(800, 0.5f), AAX_SUCCESS);   // no such index: nothing
}

TEST_F(ParametersTest, BypassFollowsTheConfirmedValue) {
    struct Step {
        double value;
        bool bypassed;
    } steps[] = {{1.0, true}, {1.0, true}, {0.0, false}, {0.0, false}, {0.7, true}, {0.5, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(plugin->UpdateParameterNormalizedValue("MasterBypassID", s.value, AAX_eUpdateSource_Parameter), AAX_SUCCESS);
        EXPECT_EQ(plugin->isBypassed(), s.bypassed) << "after " << s.value;
    }
}

TEST_F(ParametersTest, StateNamesOfFilterModeCanBeReplaced) {
    plugin->setParameterStateNames("flt1_mode", "  LP1 LP2 - LP3\tLP4 ");
    const AAX_IParameter* mode = byId("flt1_mode");
    EXPECT_EQ(mode->GetValueString(0.0), "LP1");
    EXPECT_EQ(mode->GetValueString(2 / 999.0), "LP3");
    EXPECT_EQ(mode->GetValueString(3 / 999.0), "LP4");
    plugin->setParameterStateNames("volume", "a b");   // not an integer parameter: ignored
    EXPECT_EQ(byId("volume")->GetValueString(0.5), "0.50");
}

}  // namespace
