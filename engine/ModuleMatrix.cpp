/*
 * Turns the slots' settings into routes and applies those to a parameter's base value, over a
 * block or as one number. The setters change only the slots; rebuild() makes routes from them,
 * hangs sub-modulations on the routes and flattens both into tables. Sources and velocity buffers
 * come in as pointers per voice, and evaluate() joins them with the tables into a step program for
 * matrixkernels::run. Programs are kept per destination and voice, so a change to a pointer, a
 * constant flag, a mapping or the tables must mark them stale through programsChanged() or
 * voiceProgramsChanged().
 */
#include "engine/ModuleMatrix.h"

#include <algorithm>
#include <cmath>

#include "core/ParameterIndexes.h"
#include "engine/BlockKernels.h"
#include "engine/EngineContext.h"
#include "engine/MatrixKernels.h"

namespace {

// Like the two tables below, odd-symmetric: entry 31 - i is the negative of entry i, so amounts of
// equal size and opposite sign are shaped alike. An edit on one half needs its mirror on the
// other.
const float kCurve0[32] = {-1, -0.7295f, -0.5818f, -0.4781f, -0.3976f, -0.3332f, -0.2802f, -0.2351f,
                           -0.1961f, -0.1619f, -0.1314f, -0.1039f, -0.0787f, -0.0551f, -0.0326f, -0.0108f,
                           0.0108f, 0.0326f, 0.0551f, 0.0787f, 0.1039f, 0.1314f, 0.1619f, 0.1961f,
                           0.2351f, 0.2802f, 0.3332f, 0.3976f, 0.4781f, 0.5818f, 0.7295f, 1};
// The two middle entries are 0 and their neighbours tiny, so small amounts come out far finer than
// with kCurve0: entry 20 is 0.0049 here and 0.1039 there.
const float kCurvePitch[32] = {-1, -0.8435f, -0.6838f, -0.5229f, -0.3663f, -0.2278f, -0.1258f, -0.0648f,
                               -0.0329f, -0.0168f, -0.0088f, -0.0049f, -0.003f, -0.0019f, -0.001f, 0,
                               0, 0.001f, 0.0019f, 0.003f, 0.0049f, 0.0088f, 0.0168f, 0.0329f,
                               0.0648f, 0.1258f, 0.2278f, 0.3663f, 0.5229f, 0.6838f, 0.8435f, 1};
const float kCurveCutoff[32] = {-1, -0.8755f, -0.7768f, -0.6907f, -0.6128f, -0.5407f, -0.4732f, -0.4096f,
                                -0.3493f, -0.2919f, -0.2372f, -0.1851f, -0.1353f, -0.0879f, -0.0427f, 0,
                                0, 0.0427f, 0.0879f, 0.1353f, 0.1851f, 0.2372f, 0.2919f, 0.3493f,
                                0.4096f, 0.4732f, 0.5407f, 0.6128f, 0.6907f, 0.7768f, 0.8755f, 1};

// Sixty option values, four amounts for each of the slots 0 to 14. These are no destinations of
// their own: buildSlotRoutes() turns them into sub-modulations.
bool isSlotAmountTarget(int t) { return t >= 155 && t <= 214; }

// Shortcut amount destinations: option value -> (slot, amount index).
struct ShortcutAmount {
    int optionValue;
    int slot;
    int amountIndex;
};
// These values lie in the gaps of kMatrixParameterRows. Slots 15 to 22 have two amounts each, and
// their option values are not evenly spaced, so they are looked up and not computed.
const ShortcutAmount kShortcutAmounts[16] = {
    {56, 15, 0}, {57, 15, 1}, {64, 16, 0}, {65, 16, 1}, {72, 17, 0}, {73, 17, 1}, {80, 18, 0}, {81, 18, 1},
    {87, 19, 0}, {88, 19, 1}, {94, 20, 0}, {95, 20, 1}, {101, 21, 0}, {102, 21, 1}, {108, 22, 0}, {109, 22, 1},
};

// Also serves as a test: null means that t is not the amount of a shortcut slot.
const ShortcutAmount* shortcutAmount(int t) {
    for (const auto& row : kShortcutAmounts)
        if (row.optionValue == t)
            return &row;
    return nullptr;
}

bool hasSource(const MatrixSlot& s) { return s.source1 >= 0 || s.source2 >= 0; }

}  // namespace

// Option value and the parameter it modulates. Of the values 1 to 229, the 16 in kShortcutAmounts
// and the 60 from 155 to 214 are left out, as they address slot amounts: 229 - 16 - 60 = 153 rows.
// Elsewhere in this file option value t stands for destination t - 1.
const MatrixParameterRow kMatrixParameterRows[153] = {
    {1, P::mix_osc1}, {2, P::mix_osc2}, {3, P::mix_osc3}, {4, P::mix_osc4},
    {5, P::osc1_note}, {6, P::osc1_ctrlA}, {7, P::osc1_ctrlB}, {8, P::osc1_phase}, {9, P::osc1_wtmix},
    {10, P::osc1_udet}, {11, P::osc1_uden}, {12, P::osc1_uwid}, {13, P::osc1_pan}, {14, P::osc1_mixto},
    {15, P::osc2_note}, {16, P::osc2_ctrlA}, {17, P::osc2_ctrlB}, {18, P::osc2_phase}, {19, P::osc2_wtmix},
    {20, P::osc2_udet}, {21, P::osc2_uden}, {22, P::osc2_uwid}, {23, P::osc2_pan}, {24, P::osc2_mixto},
    {25, P::osc3_note}, {26, P::osc3_ctrlA}, {27, P::osc3_ctrlB}, {28, P::osc3_phase}, {29, P::osc3_wtmix},
    {30, P::osc3_udet}, {31, P::osc3_uden}, {32, P::osc3_uwid}, {33, P::osc3_pan}, {34, P::osc3_mixto},
    {35, P::osc4_note}, {36, P::osc4_ctrlA}, {37, P::osc4_ctrlB}, {38, P::osc4_phase}, {39, P::osc4_wtmix},
    {40, P::osc4_udet}, {41, P::osc4_uden}, {42, P::osc4_uwid}, {43, P::osc4_pan}, {44, P::osc4_mixto},
    {45, P::flt1_cut}, {46, P::flt1_res}, {47, P::flt2_cut}, {48, P::flt2_res}, {49, P::flt_balance},
    {50, P::env1_att}, {51, P::env1_dec}, {52, P::env1_sus}, {53, P::env1_slt}, {54, P::env1_sll}, {55, P::env1_rel},
    {58, P::env2_att}, {59, P::env2_dec}, {60, P::env2_sus}, {61, P::env2_slt}, {62, P::env2_sll}, {63, P::env2_rel},
    {66, P::env3_att}, {67, P::env3_dec}, {68, P::env3_sus}, {69, P::env3_slt}, {70, P::env3_sll}, {71, P::env3_rel},
    {74, P::env4_att}, {75, P::env4_dec}, {76, P::env4_sus}, {77, P::env4_slt}, {78, P::env4_sll}, {79, P::env4_rel},
    {82, P::lfo1_rate}, {83, P::lfo1_sym}, {84, P::lfo1_phase}, {85, P::lfo1_morph}, {86, P::lfo1_amp},
    {89, P::lfo2_rate}, {90, P::lfo2_sym}, {91, P::lfo2_phase}, {92, P::lfo2_morph}, {93, P::lfo2_amp},
    {96, P::lfo3_rate}, {97, P::lfo3_sym}, {98, P::lfo3_phase}, {99, P::lfo3_morph}, {100, P::lfo3_amp},
    {103, P::lfo4_rate}, {104, P::lfo4_sym}, {105, P::lfo4_phase}, {106, P::lfo4_morph}, {107, P::lfo4_amp},
    {110, P::shp_drive}, {111, P::shp_bit}, {112, P::shp_sr}, {113, P::shp_hicut}, {114, P::shp_lowcut},
    {115, P::shp_wet},
    {116, P::phs_freq}, {117, P::phs_fback}, {118, P::phs_spread}, {119, P::phs_rate}, {120, P::phs_depth},
    {121, P::phs_wet},
    {122, P::chr_delay}, {123, P::chr_fback}, {124, P::chr_rate}, {125, P::chr_depth}, {126, P::chr_wide},
    {127, P::chr_hicut}, {128, P::chr_lowcut}, {129, P::chr_wet},
    {130, P::del_timeL}, {131, P::del_timeR}, {132, P::del_fback}, {133, P::del_color}, {134, P::del_wide},
    {135, P::del_modulate}, {136, P::del_rate}, {137, P::del_wet},
    {138, P::rev_pretime}, {139, P::rev_decay}, {140, P::rev_damp}, {141, P::rev_color}, {142, P::rev_wide},
    {143, P::rev_wet},
    {144, P::x_comp}, {145, P::volume},
    {146, P::eq_low_frq}, {147, P::eq_low_Q}, {148, P::eq_low_lev}, {149, P::eq_mid_frq}, {150, P::eq_mid_Q},
    {151, P::eq_mid_lev}, {152, P::eq_hi_frq}, {153, P::eq_hi_Q}, {154, P::eq_hi_lev},
    {215, P::arp_length}, {216, P::arp_swing},
    {217, P::macro1}, {218, P::macro2}, {219, P::macro3}, {220, P::macro4},
    {221, P::glide},
    {222, P::stp1_rate}, {223, P::stp2_rate},
    {224, P::osc1_wave}, {225, P::osc2_wave}, {226, P::osc3_wave}, {227, P::osc4_wave},
    {228, P::osc_all_pt},
    {229, P::lfo_all_rt},
};

// The tables get their full size here, so rebuilding and evaluating only write into memory that
// exists. programSteps has room for the longest program a single destination can need; it is the
// scratch space for destinations that get no place in programPool.
ModuleMatrix::ModuleMatrix()
    : destinations(kDestinations),
      routePool(kMaxCompiledRoutes),
      compiled(kDestinations),
      compiledRoutes(kMaxCompiledRoutes),
      compiledSubs(kMaxCompiledSubs),
      programSteps(static_cast<size_t>(MatrixDestination::kMaxRoutes) * (4 + 3 * MatrixRoute::kMaxSubModulations)),
      programPool(kProgramPoolSteps),
      keptPrograms(static_cast<size_t>(kDestinations) * kVoices) {
    // Slots 15 to 22 have fixed first sources, four envelopes and then four LFOs:
    // setShortcutParameter() has no field for a source, and setSlotParameter() does not reach
    // these slots.
    for (int s = 15; s <= 18; ++s)
        slots[s].source1 = kSrcEnv1 + (s - 15);
    for (int s = 19; s <= 22; ++s)
        slots[s].source1 = kSrcLfo1 + (s - 19);
    for (auto& d : destinations)
        d.routes = routePool.data();
}

// index counts through the slots' parameters, mtx_stride to a slot. Fields 0 and 1 are the
// sources; from 2 on, amounts (even) and targets (odd) alternate, so field 6 is amount 2 and field
// 7 is target 2. The routes made from the slot follow at the next rebuild().
void ModuleMatrix::setSlotParameter(int index, float v) {
    if (index < 0 || index > P::mtx15_last - P::mtx1_first)
        return;
    MatrixSlot& s = slots[index / P::mtx_stride];
    const int field = index % P::mtx_stride;
    // Options are coded in thousandths: 0.0125 gives 12.499875, cut to 12. That is source 11 in a
    // source field, where 0 means none, and option 12 in a target field.
    const int c = static_cast<int>(v * 999.99f);
    switch (field) {
    case 0: s.source1 = c < 33 ? c - 1 : -1; break;
    case 1: s.source2 = c < 33 ? c - 1 : -1; break;
    case 3: case 5: case 7: case 9: s.target[(field - 3) / 2] = c < 230 && c >= 0 ? c : 0; break;
    // Kept as 0..1, with 0.5 for no modulation; addRoute() and addSlotRoute() centre it.
    default: s.amount[(field - 2) / 2] = v; break;
    }
}

// Two groups of three fields: target, amount, velocity. Field 4 gives j = 1 and remainder 1, the
// second target's amount.
void ModuleMatrix::setShortcutParameter(int slotIndex, int field, float v) {
    if (slotIndex < 15 || slotIndex > 22 || field < 0 || field > 5)
        return;
    MatrixSlot& s = slots[slotIndex];
    const int j = field / 3;
    const int c = static_cast<int>(v * 999.99f);
    switch (field % 3) {
    case 0: s.target[j] = c < 230 && c >= 0 ? c : 0; break;
    case 1: s.amount[j] = v; break;
    // Velocity is centred here already, unlike the amount: 0.75 is stored as 0.5, and addRoute()
    // takes it over unchanged.
    default: s.velocity[j] = (v - 0.5f) * 2.0f; break;
    }
}

void ModuleMatrix::setBlockSize(int n) {
    // The evaluation writes its result in one pass, straight into the output: a destination
    // needs no second buffer to work in.
    for (auto& d : compiled)
        d.output = context->allocateBuffer(n + 4, "mtrx out");
}

// Has to run before buildRoutes(), which places routes from usedRoutes onwards and relies on zero
// counts and flags.
void ModuleMatrix::clearRoutes() {
    for (auto& d : destinations) {
        d.active = 0;
        d.routeCount = 0;
        d.routes = routePool.data();
    }
    // Sub-modulations are only ever filled below a route's count, so clearing that part keeps
    // the pool as made without going over every route's room for 32 at every rebuild.
    for (int k = 0; k < usedRoutes; ++k) {
        MatrixRoute& r = routePool[static_cast<size_t>(k)];
        r.source = -1;
        r.amount = r.velocity = 0.0f;
        // The old count tells how far to clear, so it may be zeroed only after this loop.
        for (int j = 0; j < r.subModulationCount; ++j)
            r.sub[j] = MatrixSubModulation{};
        r.hasSubModulation = r.subModulationCount = 0;
    }
    usedRoutes = 0;
    std::fill(std::begin(useFlags), std::end(useFlags), 0);
    std::fill(std::begin(destinationActive), std::end(destinationActive), false);
}

// A route past kMaxRoutes is dropped. The destination's place in the pool must have been set by
// buildRoutes() first: the routes lie side by side, and one more than was counted would land in
// the next destination's part.
void ModuleMatrix::addRoute(int d, int source, float amount, float velocity) {
    if (d < 0 || d >= kDestinations)
        return;
    MatrixDestination& dest = destinations[d];
    if (dest.routeCount >= MatrixDestination::kMaxRoutes)
        return;
    dest.active = 1;
    destinationActive[d] = true;
    MatrixRoute& r = dest.routes[dest.routeCount++];
    r.source = source;
    // From 0..1 to -1..1: 0.75 becomes 0.5, and 0.5 becomes 0. The curve is applied later, in
    // compile().
    r.amount = (amount - 0.5f) * 2.0f;
    r.velocity = velocity;
    r.hasSubModulation = 0;
    r.subModulationCount = 0;
}

// The counting and the filling pass of buildRoutes() both go through this walk, so they meet the
// same routes in the same order. A slot's two sources are visited one after the other, which lets
// ProgramBuilder reuse the term they have in common.
template <class Visit>
void ModuleMatrix::forEachSlotRoute(Visit visit) const {
    for (const MatrixSlot& s : slots) {
        if (!hasSource(s))
            continue;
        for (int j = 0; j < 4; ++j) {
            const int t = s.target[j];
            // Target 0 means none. Slot amounts are left to buildSlotRoutes().
            if (t <= 0 || t > kDestinations || isSlotAmountTarget(t) || shortcutAmount(t))
                continue;
            for (int src : {s.source1, s.source2})
                if (src >= 0 && src < kSources)
                    visit(t - 1, src, s, j);
        }
    }
}

void ModuleMatrix::buildRoutes() {
    // Counted first, so that each destination's routes get their place in the pool side by side.
    int counts[kDestinations] = {};
    forEachSlotRoute([&](int d, int, const MatrixSlot&, int) {
        if (counts[d] < MatrixDestination::kMaxRoutes)
            ++counts[d];
    });
    // Running offsets: counts of 2, 0 and 3 place the routes at 0, 2 and 2 and leave usedRoutes at
    // 5.
    for (int d = 0; d < kDestinations; ++d) {
        destinations[static_cast<size_t>(d)].routes = routePool.data() + usedRoutes;
        usedRoutes += counts[d];
    }
    forEachSlotRoute([&](int d, int src, const MatrixSlot& s, int j) {
        addRoute(d, src, s.amount[j], s.velocity[j]);
        const int t = d + 1;
        // A source keeps the highest level among its targets: feeding options 46 and 116 gives 1
        // and 2, so its flag ends at 2.
        const int level = (t >= 82 && t <= 154) || (t >= 215 && t <= 223) ? 2 : 1;
        useFlags[src] = std::max(useFlags[src], level);
    });
}

// Lets slot from modulate amount j of slot k. That amount already sits in finished routes, so the
// sub-modulation is attached to the routes at the same destination whose source is one of slot k's
// two.
void ModuleMatrix::addSlotRoute(int k, int j, const MatrixSlot& from, int fromTarget) {
    const MatrixSlot& modulated = slots[k];
    const int t = modulated.target[j];
    if (t <= 0 || t > kDestinations)
        return;
    // If the modulated target is itself a slot amount, its destination has no routes, since
    // forEachSlotRoute() skips such targets. The loop then does nothing, and amounts of amounts do
    // not nest.
    MatrixDestination& dest = destinations[t - 1];
    for (int r = 0; r < dest.routeCount; ++r) {
        MatrixRoute& route = dest.routes[r];
        if (route.source < 0 || (route.source != modulated.source1 && route.source != modulated.source2))
            continue;
        // Preset data can stack more sub-modulations than a route holds: the extra ones are dropped.
        if (route.subModulationCount >= MatrixRoute::kMaxSubModulations)
            continue;
        MatrixSubModulation& sm = route.sub[route.subModulationCount++];
        sm.amount = 2.0f * from.amount[fromTarget] - 1.0f;
        sm.velocity = from.velocity[fromTarget];
        sm.sourceA = from.source1;
        sm.sourceB = from.source2;
        route.hasSubModulation = 1;
    }
}

void ModuleMatrix::buildSlotRoutes() {
    for (const MatrixSlot& s : slots) {
        if (!hasSource(s))
            continue;
        for (int j = 0; j < 4; ++j) {
            const int t = s.target[j];
            int k = -1, idx = -1;
            if (isSlotAmountTarget(t)) {
                // For t = 162 the offset is 7: slot 1, amount 3.
                k = (t - 155) / 4;
                idx = (t - 155) % 4;
            } else if (const ShortcutAmount* sc = shortcutAmount(t)) {
                k = sc->slot;
                idx = sc->amountIndex;
            } else {
                continue;
            }
            addSlotRoute(k, idx, s, j);
            // Of the targets that get this far, only the shortcut amounts of slots 19 to 22
            // (options 87 to 109) reach level 2. The flag is raised even if addSlotRoute() found
            // no route to attach to.
            const int level = t >= 82 && t <= 154 ? 2 : 1;
            for (int src : {s.source1, s.source2})
                if (src >= 0 && src < kSources)
                    useFlags[src] = std::max(useFlags[src], level);
        }
    }
}

// The order matters: sub-modulations can only attach to routes that exist, and compile() copies
// the finished result. Evaluation reads the compiled tables, not the slots.
void ModuleMatrix::rebuild() {
    clearRoutes();
    buildRoutes();
    buildSlotRoutes();
    compile();
}

void ModuleMatrix::compile() {
    int routes = 0, subs = 0;
    for (int d = 0; d < kDestinations; ++d) {
        const MatrixDestination& from = destinations[static_cast<size_t>(d)];
        CompiledDestination& to = compiled[static_cast<size_t>(d)];
        to.firstRoute = routes;
        to.routeCount = 0;
        // The rows hold whatever a rebuild makes (see the header); the bounds only guard.
        for (int r = 0; r < from.routeCount && routes < kMaxCompiledRoutes; ++r) {
            const MatrixRoute& route = from.routes[r];
            CompiledRoute& row = compiledRoutes[static_cast<size_t>(routes++)];
            row.source = route.source;
            row.velocity = route.velocity;
            row.amount = route.amount;
            // Worked out for all curves in advance, because the curve belongs to the parameter and
            // is known only when it is evaluated. Sub-modulations use curve 0 whatever the
            // parameter.
            for (int c = 0; c < kCurveModes; ++c)
                row.mapped[c] = mappedAmount(c, route.amount);
            row.firstSub = subs;
            row.subCount = 0;
            for (int k = 0; k < route.subModulationCount && subs < kMaxCompiledSubs; ++k, ++row.subCount) {
                const MatrixSubModulation& sm = route.sub[k];
                compiledSubs[static_cast<size_t>(subs++)] = {mappedAmount(0, sm.amount), sm.velocity, sm.sourceA, sm.sourceB};
            }
            ++to.routeCount;
        }
    }
    // Each active destination's room for its programs: at most 3 steps a sub-modulation (its two
    // sources and its sensitivity) and 4 a route (start, sensitivity, source and sum).
    int pooled = 0;
    for (int d = 0; d < kDestinations; ++d) {
        CompiledDestination& to = compiled[static_cast<size_t>(d)];
        to.programOffset = -1;
        to.programRoom = 0;
        if (!destinationActive[d] || to.routeCount == 0)
            continue;
        // Two routes with two and no sub-modulations need (4 + 6) + 4 = 14 steps, and that much is
        // set aside for each voice.
        int room = 0;
        for (int r = 0; r < to.routeCount; ++r)
            room += 4 + 3 * compiledRoutes[static_cast<size_t>(to.firstRoute + r)].subCount;
        // A destination that does not fit keeps offset -1 and has its program built at each
        // evaluation. The search goes on, as a later, smaller one may still fit.
        if (pooled + room * kVoices > kProgramPoolSteps)
            continue;
        to.programOffset = pooled;
        to.programRoom = room;
        pooled += room * kVoices;
    }
    // Places in the pool may have moved, so what a kept program points at can now belong to
    // another destination.
    programsChanged();
}

void ModuleMatrix::setSource(int id, float* const* perVoice) { setSource(id, perVoice, 0u); }

// Bit v of constantVoices says that voice v's buffer holds one value over the block. perVoice must
// have kVoices entries; a single null entry silences the source for that voice only, while a null
// table clears the source.
void ModuleMatrix::setSource(int id, float* const* perVoice, uint32_t constantVoices) {
    if (id < 0 || id >= kSources)
        return;
    if (perVoice == nullptr) {
        clearSource(id);
        return;
    }
    // Set anew every block, mostly to what it was: only a real change drops kept programs, and
    // a change for one voice only that voice's.
    if (!sourcePresent[id])
        programsChanged();
    // Compared first and stored after, from a copy: the caller's table could alias the matrix's
    // own, and the compiler would otherwise read every entry again after each store and branch
    // on every voice.
    float* incoming[kVoices];
    std::copy_n(perVoice, kVoices, incoming);
    uint32_t changed = 0;
    for (int v = 0; v < kVoices; ++v) {
        const bool constant = ((constantVoices >> v) & 1u) != 0;
        changed |= static_cast<uint32_t>((sources[id][v] != incoming[v]) | (sourceConstant[id][v] != constant)) << v;
    }
    // Ends once no set bit is left: changed = 5 marks voices 0 and 2 and stops.
    for (int v = 0; changed != 0; ++v, changed >>= 1)
        if (changed & 1u)
            voiceProgramsChanged(v);
    for (int v = 0; v < kVoices; ++v) {
        sources[id][v] = incoming[v];
        sourceConstant[id][v] = ((constantVoices >> v) & 1u) != 0;
    }
    sourcePresent[id] = true;
}

// Can only raise the flag. setSource() and setSourceShared() store it afresh for all voices, so
// this call has to come after them.
void ModuleMatrix::setSourceConstant(int id, int voice) {
    if (id >= 0 && id < kSources && voice >= 0 && voice < kVoices && !sourceConstant[id][voice]) {
        sourceConstant[id][voice] = true;
        voiceProgramsChanged(voice);
    }
}

// Gives all voices the same buffer and drops their constant flags; a null buffer takes the source
// away. Here a change makes the programs of all voices stale, not just some.
void ModuleMatrix::setSourceShared(int id, float* buffer) {
    if (id < 0 || id >= kSources)
        return;
    bool changed = sourcePresent[id] != (buffer != nullptr);
    for (int v = 0; v < kVoices; ++v) {
        changed = changed || sources[id][v] != buffer || sourceConstant[id][v];
        sources[id][v] = buffer;
        sourceConstant[id][v] = false;
    }
    sourcePresent[id] = buffer != nullptr;
    if (changed)
        programsChanged();
}

void ModuleMatrix::clearSource(int id) {
    if (id < 0 || id >= kSources)
        return;
    setSourceShared(id, nullptr);
}

void ModuleMatrix::clearSources() {
    for (int id = 0; id < kSources; ++id)
        clearSource(id);
}

// Either table may be null, as may single entries; the sensitivity that would read such a buffer
// is then left out. Programs hold the pointers and not the samples, so new contents in the same
// buffers need no new program.
void ModuleMatrix::setVelocityBuffers(float* const* velocity, float* const* inverse) {
    for (int v = 0; v < kVoices; ++v) {
        float* const a = velocity ? velocity[v] : nullptr;
        float* const b = inverse ? inverse[v] : nullptr;
        if (velocityBuffers[v] != a || inverseVelocityBuffers[v] != b)
            voiceProgramsChanged(v);
        velocityBuffers[v] = a;
        inverseVelocityBuffers[v] = b;
    }
}

// A destination out of range is stored but leaves the parameter unmapped. Kept programs go stale
// because the curve's amounts are written into their steps.
void ModuleMatrix::mapParameter(int parameter, int destination, int curveMode) {
    if (parameter < 0 || parameter >= kParameters)
        return;
    paramDestination[parameter] = destination;
    paramCurve[parameter] = curveMode;
    paramMapped[parameter] = destination >= 0 && destination < kDestinations;
    programsChanged();
}

int ModuleMatrix::destinationOf(int parameter) const {
    return parameter >= 0 && parameter < kParameters ? paramDestination[parameter] : 0;
}

int ModuleMatrix::curveModeOf(int parameter) const {
    return parameter >= 0 && parameter < kParameters ? paramCurve[parameter] : 0;
}

// Modes 0 to 2 move e from -1..1 to the reading position 0..1, so -0.5 reads at 0.25. Modes 4 and
// 5 go beyond full range on purpose of their factors: 0.5 becomes 1 or 2, and the clamp on the sum
// limits the result.
float ModuleMatrix::mappedAmount(int curveMode, float e) {
    switch (curveMode) {
    case 0: return readCurve32(kCurve0, (e + 1.0f) * 0.5f);
    case 1: return readCurve32(kCurvePitch, (e + 1.0f) * 0.5f);
    case 2: return readCurve32(kCurveCutoff, (e + 1.0f) * 0.5f);
    case 3: return e;
    case 4: return 2.0f * e;
    case 5: return 4.0f * e;
    default: return e;
    }
}

// The scalar form of addSensitivity(). With t = 0.25 and a velocity of 0.5 the factor is 0.125 +
// 0.75 = 0.875; t = -0.25 does the same with the inverse buffer. Without a buffer the factor is 1.
float ModuleMatrix::velocityFactor(float t, int voice, int at) const {
    if (t > 0.0f && velocityBuffers[voice])
        return velocityBuffers[voice][at] * t + (1.0f - t);
    if (t < 0.0f && inverseVelocityBuffers[voice])
        return inverseVelocityBuffers[voice][at] * -t + (1.0f + t);
    return 1.0f;
}

namespace {

// Sensitivity t (-1..1) over voice v's velocity buffers as a step: x (velocity x t + (1 - t)) for
// t > 0, x (inverse velocity x |t| + (1 - |t|)) for t < 0; none when there is nothing to apply.
void addSensitivity(matrixkernels::ProgramBuilder& b, float t, const float* velocity, const float* inverse) {
    // A sensitivity of 0 takes neither branch and costs no step. The steps are not marked
    // constant, so velocity is read along the whole block.
    if (t > 0.0f && velocity != nullptr)
        b.sensitivity({matrixkernels::Op::kSensitivity, t, 1.0f - t, velocity});
    else if (t < 0.0f && inverse != nullptr)
        b.sensitivity({matrixkernels::Op::kSensitivity, -t, 1.0f - (-t), inverse});
}

}  // namespace

// Returns the number of steps, or -1 if the base should stand. Zero is a valid count: all routes
// were skipped for this voice, and the run still copies and, if asked, clamps the base.
int ModuleMatrix::buildProgram(const CompiledDestination& d, int parameter, int voice,
                               matrixkernels::Step* steps) const {
    // A route whose source has no buffer table makes the whole evaluation the base; the routes
    // that would be skipped are found first, so that the last one that counts can finish the sum.
    const CompiledRoute* routes = &compiledRoutes[static_cast<size_t>(d.firstRoute)];
    for (int r = 0; r < d.routeCount; ++r)
        if (!sourcePresent[routes[r].source])
            return -1;
    // The routes as one program (see MatrixKernels.h). No source is ever a destination's
    // output buffer (the macros hand the matrix copies), so the pass reads nothing it writes.
    matrixkernels::ProgramBuilder program(steps);
    const int curve = paramCurve[parameter];
    const float* velocity = velocityBuffers[voice];
    const float* inverse = inverseVelocityBuffers[voice];
    for (int r = 0; r < d.routeCount; ++r) {
        const CompiledRoute& route = routes[r];
        const float* src = sources[route.source][voice];
        if (src == nullptr)
            continue;
        // With amount 0.5 and one sub-modulation of 0.2 whose source reads 0.5, the term is 0.6; a
        // route source of 0.5 then adds 0.3 to the sum. A sub-modulation's sensitivity scales all
        // that the term has gathered so far, so the order of the steps counts.
        program.beginRoute(route.mappedFor(curve));
        for (int s = 0; s < route.subCount; ++s) {
            const CompiledSub& sm = compiledSubs[static_cast<size_t>(route.firstSub + s)];
            for (int id : {sm.sourceA, sm.sourceB})
                if (id >= 0 && id < kSources && sourcePresent[id] && sources[id][voice])
                    program.addScaled(sm.mapped, sources[id][voice], sourceConstant[id][voice]);
            addSensitivity(program, sm.velocity, velocity, inverse);
        }
        addSensitivity(program, route.velocity, velocity, inverse);
        program.endRoute(src, sourceConstant[route.source][voice]);
    }
    return program.count();
}

// Callers must go on with the returned pointer: where nothing is applied it is base itself,
// unclamped, and into is left unwritten. Without into, the result lies in the destination's one
// output buffer, which all voices share, so the next evaluation there overwrites it. A base that
// is not constant must be readable up to n rounded up to four.
const float* ModuleMatrix::evaluate(int parameter, const float* base, int n, int voice, bool clamp, bool baseConstant,
                                   float* into) {
    if (voice < 0 || voice >= kVoices || n <= 0)
        return base;
    const CompiledDestination* found = destinationFor(parameter);
    if (found == nullptr)
        return base;
    const int index = paramDestination[parameter];
    const CompiledDestination& d = *found;
    if (d.output == nullptr)
        return base;
    // The program is made again only when something it is made of has changed since the voice's
    // last evaluation of this parameter: mostly it is the one of the blocks before.
    const matrixkernels::Step* steps = programSteps.data();
    int count;
    if (d.programOffset >= 0) {
        KeptProgram& kept = keptPrograms[static_cast<size_t>(index) * kVoices + static_cast<size_t>(voice)];
        // With offset 100 and room 14, voice 3 owns steps 142 to 155.
        matrixkernels::Step* own = programPool.data() + d.programOffset + voice * d.programRoom;
        // The parameter is compared too, since two parameters can be mapped to one destination
        // with different curves. A count of -1 is kept like any other, and a source that appears
        // later makes it stale through setSource() or setSourceShared().
        if (kept.epoch < changedAt || kept.epoch < voiceChangedAt[voice] || kept.parameter != parameter) {
            kept.count = buildProgram(d, parameter, voice, own);
            kept.epoch = programEpoch;
            kept.parameter = parameter;
        }
        steps = own;
        count = kept.count;
    } else {
        count = buildProgram(d, parameter, voice, programSteps.data());
    }
    if (count < 0)
        return base;
    float* out = into ? into : d.output;
    matrixkernels::run({steps, count, base, baseConstant, clamp, out, roundUpToFour(n)});
    return out;
}

// One value for the whole block, without a step program. Sources are taken from the first and last
// sample, as their maximum or mean; sub-modulations and velocity are read at n - 2, hence the
// minimum of two samples. routed must not be null and turns true only if the routes were gone
// through.
float ModuleMatrix::evaluateScalar(int parameter, float base, int n, int voice, bool peak, bool* routed) {
    *routed = false;
    if (voice < 0 || voice >= kVoices || n < 2)
        return base;
    const CompiledDestination* d = destinationFor(parameter);
    if (d == nullptr)
        return base;
    const int curve = paramCurve[parameter];
    const int at = n - 2;
    float sum = 0.0f;
    const CompiledRoute* routes = &compiledRoutes[static_cast<size_t>(d->firstRoute)];
    for (int r = 0; r < d->routeCount; ++r) {
        const CompiledRoute& route = routes[r];
        // The partial sum is thrown away, so one absent source leaves the base untouched, just as
        // -1 does in buildProgram().
        if (!sourcePresent[route.source])
            return base;
        const float* src = sources[route.source][voice];
        if (src == nullptr)
            continue;
        float value = route.mappedFor(curve);
        for (int s = 0; s < route.subCount; ++s) {
            const CompiledSub& sm = compiledSubs[static_cast<size_t>(route.firstSub + s)];
            const float o = sm.mapped;
            for (int id : {sm.sourceA, sm.sourceB})
                if (id >= 0 && id < kSources && sourcePresent[id] && sources[id][voice])
                    value += o * sources[id][voice][at];
            if (sm.velocity != 0.0f)
                value *= velocityFactor(sm.velocity, voice, at);
        }
        if (route.velocity != 0.0f)
            value *= velocityFactor(route.velocity, voice, at);
        const float first = src[0];
        const float last = src[n - 1];
        // For an amount of 0.5 and a source going from 0.2 to 0.6, the mean adds 0.2 and the peak
        // 0.3; a base of 0.4 ends at 0.6 or 0.7.
        value *= peak ? std::max(first, last) : (first + last) * 0.5f;
        sum += value;
    }
    *routed = true;
    const float x = base + sum;
    // NaN fails the first comparison and gives 0, as in the kernel. Unlike evaluate(), this clamps
    // without being asked.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}
