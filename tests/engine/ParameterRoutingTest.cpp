/*
 * Checks from several sides how the engine's routing table sends parameter values to module slots:
 * by its totals, by what modules report back, by recorded deliveries, by the matrix's own map and
 * by parameter names. Each test builds its own engine. Only the delivery test replaces modules
 * with recording spies; the others read the tables as the engine built them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/APlugin.h"
#include "engine/ModuleMatrix.h"
#include "engine/modules/ModuleArp.h"
#include "engine/modules/ModuleFxEqualizer.h"
#include "engine/modules/ModuleLfo.h"
#include "engine/modules/ModuleStepper.h"

namespace {

// One delivery as a spy saw it. The position in the log is the order of arrival across all spied
// modules.
struct Call {
    int module;
    int slot;
    float value;
};

// Records every value a module receives.
class SpyModule : public Module {
public:
    SpyModule(int index, std::vector<Call>* log) : index(index), log(log) {}
    void create() override {}
    void registerParameter(int, int) override {}
    void setParameter(int slot, float value) override { log->push_back({index, slot, value}); }
    // The spy's place in the engine's module array, stamped on each call so that one shared log
    // can tell the spies apart.
    int index;
    // Borrowed from the test, not owned: it must still exist whenever a parameter is set.
    std::vector<Call>* log;
};

// Puts each spy in the place of the module it deletes, so the table's module numbers still lead to
// it. Pointers fetched earlier to the old modules dangle afterwards, and the entry must no longer
// be cast to the original module type.
void spyOn(APlugin& engine, std::vector<Call>* log, std::initializer_list<int> indices) {
    for (int i : indices) {
        delete engine.modules[i];
        engine.modules[i] = new SpyModule(i, log);
    }
}

}  // namespace

TEST(ParameterRouting, TableCounts) {
    APlugin engine;
    int routed = 0, entries = 0, longest = 0;
    for (int p = 0; p < APlugin::kParameters; ++p) {
        const ParameterRoute& r = engine.route(p);
        entries += r.count;
        routed += r.count > 0;
        longest = std::max(longest, r.count);
    }
    EXPECT_EQ(routed, 519);
    // The 8 entries beyond the 519 routed parameters come from three that fan out: drift goes to
    // five modules (4 extra), arp_speed and arp_swing to three each (2 extra apiece).
    EXPECT_EQ(entries, 527);
    EXPECT_EQ(longest, 5);
    // No module receives these. Some still have a matrix destination, such as 723 and 724, which
    // MatrixParameterMap finds at 227 and 228.
    for (int p : {8, 10, 123, 128, 240, 257, 288, 437, 720, 721, 722, 723, 724})
        EXPECT_EQ(engine.route(p).count, 0) << p;
    EXPECT_EQ(engine.route(279).count, 1);
}

// Reads the routing backwards, from a module's slot to the parameter number. The casts hold only
// while the numbers 3, 21, 25 and 26 keep naming modules of these types, so a change in module
// order must be carried over here.
TEST(ParameterRouting, ModulesKnowTheirParameters) {
    APlugin engine;
    auto* lfo3 = static_cast<ModuleLfo*>(engine.module(3));
    EXPECT_EQ(lfo3->registeredParameter(10), 6);    // drift
    EXPECT_EQ(lfo3->registeredParameter(0), 209);
    auto* stepper2 = static_cast<ModuleStepper*>(engine.module(25));
    EXPECT_EQ(stepper2->registeredParameter(82), 652);
    EXPECT_EQ(stepper2->registeredParameter(105), 649);
    auto* arp = static_cast<ModuleArp*>(engine.module(26));
    EXPECT_EQ(arp->registeredParameter(0), 690);
    EXPECT_EQ(arp->registeredParameter(55), 657);
    auto* eq = static_cast<ModuleFxEqualizer*>(engine.module(21));
    EXPECT_EQ(eq->registeredParameter(13), 9);
    EXPECT_EQ(eq->registeredParameter(2), 713);
}

TEST(ParameterRouting, ValuesReachTheirModulesInRouteOrder) {
    APlugin engine;
    std::vector<Call> log;
    // Covers the receivers of drift and arp_speed. A value sent to a module without a spy would
    // not show in the log.
    spyOn(engine, &log, {0, 1, 2, 3, 4, 24, 25, 26});
    engine.setParameter(P::drift, 0.7f);
    // Stops the test before the loop could read past the end of a short log.
    ASSERT_EQ(log.size(), 5u);
    // Pairs of module and slot: the same value lands in slot 4 of module 0 but in slot 10 of
    // modules 1 to 4.
    const std::pair<int, int> driftOrder[5] = {{0, 4}, {1, 10}, {2, 10}, {3, 10}, {4, 10}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log[i].module, driftOrder[i].first);
        EXPECT_EQ(log[i].slot, driftOrder[i].second);
        EXPECT_EQ(log[i].value, 0.7f);
    }
    log.clear();
    engine.setParameter(P::arp_speed, 0.25f);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].module, 24);
    EXPECT_EQ(log[1].module, 25);
    EXPECT_EQ(log[2].module, 26);
    EXPECT_EQ(log[2].slot, 50);
    log.clear();
    engine.setParameter(P::eq_band, 0.5f);
    engine.setParameter(P::osc_all_pt, 0.5f);
    // Neither parameter has a route, so none of the spies may have heard anything since the log
    // was cleared.
    EXPECT_TRUE(log.empty());
}

TEST(ParameterRouting, MatrixParameterMap) {
    APlugin engine;
    const ModuleMatrix& m = *engine.getMatrix();
    struct Row {
        int parameter, destination, curve;
    };
    const Row rows[] = {
        {32, 223, 0}, {89, 226, 0}, {21, 0, 0}, {27, 4, 1}, {103, 44, 2}, {107, 46, 2},
        {30, 6, 3}, {33, 8, 4}, {90, 38, 4}, {723, 227, 0}, {724, 228, 0}, {5, 220, 0}, {626, 222, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(m.destinationOf(r.parameter), r.destination) << r.parameter;
        EXPECT_EQ(m.curveModeOf(r.parameter), r.curve) << r.parameter;
    }
    // Parameter 21 gives 0 as well, so a destination of 0 alone does not tell the two apart.
    EXPECT_EQ(m.destinationOf(0), 0);
}

#include "core/ParameterTable.h"

// The routing table is written in parameter numbers; the parameter table's short names must agree.
TEST(ParameterRouting, RoutesAgreeWithTheParameterNames) {
    struct Row {
        const char* name;
        int module;
        int slot;
    };
    const Row rows[] = {
        {"mode", 0, 0},         {"poly", 0, 1},          {"glide_log", 0, 2},    {"bend_up", 0, 5},
        {"x-comp", 20, 0},      {"volume", 21, 13},      {"eq_power", 21, 0},    {"osc1_uwid", 9, 13},
        {"osc1_uden", 9, 10},   {"osc1_pan", 13, 0},     {"osc1_mixto", 13, 8},  {"osc4_mixto", 13, 11},
        {"flt_rout", 14, 0},    {"flt_balance", 14, 11}, {"flt_keytrack", 14, 10}, {"env1_att", 5, 0},
        {"lfo1_rate", 1, 0},    {"shp_hq", 15, 2},       {"chr_delay", 17, 1},   {"chr_mode", 17, 0},
        {"del_fback", 18, 6},   {"del_wet", 18, 11},     {"rev_pretime", 19, 3}, {"rev_pretimeS", 19, 2},
        {"stp1_mode", 24, 83},  {"stp1_loop", 24, 88},   {"arp_on", 26, 48},     {"arp_octave", 26, 54},
        {"arp_wrap", 26, 55},   {"shp_mute", 15, 9},     {"soft", 21, 2},        {"macro4", 22, 3},
        {"pitch_fine", 0, 8},   {"osc1_mute", 13, 12},
    };
    APlugin engine;
    for (const Row& r : rows) {
        const int p = parameterIndex(r.name);
        // A negative index must end the test here, before it is used to look up a route.
        ASSERT_GE(p, 0) << r.name;
        const ParameterRoute& route = engine.route(p);
        ASSERT_GE(route.count, 1) << r.name;
        // Only the first entry of a route is compared; EveryRouteMatchesItsName covers the whole
        // list of modules, though not the slots.
        EXPECT_EQ(route.module[0], r.module) << r.name;
        EXPECT_EQ(route.slot[0], r.slot) << r.name;
    }
}

namespace {

// The modules a parameter's name says its value goes to: the rule of the longest prefix the name
// starts with. An empty list: the engine takes the value itself, or the matrix, or nobody.
struct NameRule {
    std::string prefix;
    std::vector<int> modules;
};

std::vector<NameRule> routeRulesByName() {
    using A = APlugin;
    // The order inside a list matters, because it is compared element by element with the route.
    // The order of the rules does not, since the longest matching prefix wins: eq_band takes its
    // own empty rule rather than the one for eq_.
    std::vector<NameRule> rules = {
        {"mode", {A::kMidi}},        {"poly", {A::kMidi}},          {"bend_up", {A::kMidi}},
        {"bend_dn", {A::kMidi}},     {"glide", {A::kMidi}},         {"pitch_", {A::kMidi}},
        {"drift", {A::kMidi, A::kLfo1, A::kLfo1 + 1, A::kLfo1 + 2, A::kLfo1 + 3}},
        {"x-comp", {A::kFxCompressor}}, {"eq_band", {}},            {"eq_", {A::kFxEqualizer}},
        {"volume", {A::kFxEqualizer}}, {"warm", {A::kFxEqualizer}}, {"boost", {A::kFxEqualizer}},
        {"soft", {A::kFxEqualizer}}, {"mix_osc", {A::kMix}},        {"flt", {A::kFilter}},
        {"shp_", {A::kFxShaper}},    {"phs_pre", {}},               {"phs_", {A::kFxPhaser}},
        {"chr_", {A::kFxChorus}},    {"del_", {A::kFxDelay}},       {"rev_", {A::kFxRever}},
        {"slot", {}},                {"macro", {A::kPerfomance}},
        {"arp_speed", {A::kStepper1, A::kStepper2, A::kArp}},
        {"arp_swing", {A::kStepper1, A::kStepper2, A::kArp}},
        {"arp_", {A::kArp}},         {"stp1_", {A::kStepper1}},     {"stp2_", {A::kStepper2}},
        {"velocity", {}},            {"bend_wheel", {}},            {"mod_wheel", {}},
        {"anticlick", {}},           {"osc_all_pt", {}},            {"lfo_all_rt", {}},
    };
    for (int k = 1; k <= 4; ++k) {
        const std::string osc = "osc" + std::to_string(k) + "_";
        for (const char* mixed : {"pan", "mixto", "mute"}) rules.push_back({osc + mixed, {A::kMix}});
        // Counts on the four oscillator modules having consecutive numbers: osc1 is module 9, so
        // osc3 must be 11. The longer pan, mixto and mute prefixes above override this rule and
        // lead to the mixer.
        rules.push_back({osc, {A::kOsc1 + k - 1}});
        // Targets, amounts and velocities of envelopes and LFOs are matrix shortcuts.
        for (const char* block : {"env", "lfo"}) {
            const std::string prefix = block + std::to_string(k) + "_";
            for (const char* shortcut : {"target", "amt", "vel"}) rules.push_back({prefix + shortcut, {}});
            // The first letter picks the base module. With env1 at module 5, env2_att goes to 6,
            // while env2_amt matches the longer shortcut prefix and expects no module.
            rules.push_back({prefix, {(block[0] == 'e' ? A::kEnv1 : A::kLfo1) + k - 1}});
        }
    }
    return rules;
}

}  // namespace

// Every parameter reaches exactly the modules its name belongs to, in the table's row order.
TEST(ParameterRouting, EveryRouteMatchesItsName) {
    const std::vector<NameRule> rules = routeRulesByName();
    APlugin engine;
    for (int p = 0; p < APlugin::kParameters; ++p) {
        const std::string name = parameterDefinition(p).name;
        // Stays null until a prefix matches, then moves only to a strictly longer one. For
        // arp_speed both arp_ (4 characters) and arp_speed (9) match, and the latter wins wherever
        // it stands in the list.
        const NameRule* rule = nullptr;
        for (const NameRule& r : rules)
            if (name.compare(0, r.prefix.size(), r.prefix) == 0 && (!rule || r.prefix.size() > rule->prefix.size()))
                rule = &r;
        // A new parameter whose name fits no prefix stops the test here until a rule is added for
        // it.
        ASSERT_NE(rule, nullptr) << name << " has no rule";
        const ParameterRoute& route = engine.route(p);
        // Copies just the entries in use. An unrouted parameter gives an empty list, which equals
        // the empty list of its rule.
        const std::vector<int> modules(route.module, route.module + route.count);
        EXPECT_EQ(modules, rule->modules) << name;
    }
}
