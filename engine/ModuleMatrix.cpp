#include "engine/ModuleMatrix.h"

#include <algorithm>
#include <cmath>

#include "engine/BlockOperations.h"
#include "engine/EngineContext.h"
#include "engine/ModuleMatrixKernels.h"

namespace {

const float kCurve0[32] = {-1, -0.7295f, -0.5818f, -0.4781f, -0.3976f, -0.3332f, -0.2802f, -0.2351f,
                           -0.1961f, -0.1619f, -0.1314f, -0.1039f, -0.0787f, -0.0551f, -0.0326f, -0.0108f,
                           0.0108f, 0.0326f, 0.0551f, 0.0787f, 0.1039f, 0.1314f, 0.1619f, 0.1961f,
                           0.2351f, 0.2802f, 0.3332f, 0.3976f, 0.4781f, 0.5818f, 0.7295f, 1};
const float kCurvePitch[32] = {-1, -0.8435f, -0.6838f, -0.5229f, -0.3663f, -0.2278f, -0.1258f, -0.0648f,
                               -0.0329f, -0.0168f, -0.0088f, -0.0049f, -0.003f, -0.0019f, -0.001f, 0,
                               0, 0.001f, 0.0019f, 0.003f, 0.0049f, 0.0088f, 0.0168f, 0.0329f,
                               0.0648f, 0.1258f, 0.2278f, 0.3663f, 0.5229f, 0.6838f, 0.8435f, 1};
const float kCurveCutoff[32] = {-1, -0.8755f, -0.7768f, -0.6907f, -0.6128f, -0.5407f, -0.4732f, -0.4096f,
                                -0.3493f, -0.2919f, -0.2372f, -0.1851f, -0.1353f, -0.0879f, -0.0427f, 0,
                                0, 0.0427f, 0.0879f, 0.1353f, 0.1851f, 0.2372f, 0.2919f, 0.3493f,
                                0.4096f, 0.4732f, 0.5407f, 0.6128f, 0.6907f, 0.7768f, 0.8755f, 1};

bool isSlotAmountTarget(int t) { return t >= 155 && t <= 214; }

// Shortcut amount destinations: option value -> (slot, amount index).
struct ShortcutAmount {
    int optionValue;
    int slot;
    int amountIndex;
};
const ShortcutAmount kShortcutAmounts[16] = {
    {56, 15, 0}, {57, 15, 1}, {64, 16, 0}, {65, 16, 1}, {72, 17, 0}, {73, 17, 1}, {80, 18, 0}, {81, 18, 1},
    {87, 19, 0}, {88, 19, 1}, {94, 20, 0}, {95, 20, 1}, {101, 21, 0}, {102, 21, 1}, {108, 22, 0}, {109, 22, 1},
};

const ShortcutAmount* shortcutAmount(int t) {
    for (const auto& row : kShortcutAmounts)
        if (row.optionValue == t)
            return &row;
    return nullptr;
}

bool hasSource(const MatrixSlot& s) { return s.source1 >= 0 || s.source2 >= 0; }

}  // namespace

const MatrixParameterRow kMatrixParameterRows[153] = {
    {1, 21}, {2, 22}, {3, 23}, {4, 24},
    {5, 27}, {6, 29}, {7, 30}, {8, 31}, {9, 33}, {10, 34}, {11, 38}, {12, 35}, {13, 39}, {14, 43},
    {15, 46}, {16, 48}, {17, 49}, {18, 50}, {19, 52}, {20, 53}, {21, 57}, {22, 54}, {23, 58}, {24, 62},
    {25, 65}, {26, 67}, {27, 68}, {28, 69}, {29, 71}, {30, 72}, {31, 76}, {32, 73}, {33, 77}, {34, 81},
    {35, 84}, {36, 86}, {37, 87}, {38, 88}, {39, 90}, {40, 91}, {41, 95}, {42, 92}, {43, 96}, {44, 100},
    {45, 103}, {46, 104}, {47, 107}, {48, 108}, {49, 111},
    {50, 113}, {51, 114}, {52, 115}, {53, 116}, {54, 117}, {55, 118},
    {58, 129}, {59, 130}, {60, 131}, {61, 132}, {62, 133}, {63, 134},
    {66, 145}, {67, 146}, {68, 147}, {69, 148}, {70, 149}, {71, 150},
    {74, 161}, {75, 162}, {76, 163}, {77, 164}, {78, 165}, {79, 166},
    {82, 177}, {83, 179}, {84, 183}, {85, 182}, {86, 185},
    {89, 193}, {90, 195}, {91, 199}, {92, 198}, {93, 201},
    {96, 209}, {97, 211}, {98, 215}, {99, 214}, {100, 217},
    {103, 225}, {104, 227}, {105, 231}, {106, 230}, {107, 233},
    {110, 243}, {111, 244}, {112, 245}, {113, 246}, {114, 247}, {115, 248},
    {116, 251}, {117, 252}, {118, 253}, {119, 254}, {120, 255}, {121, 256},
    {122, 258}, {123, 260}, {124, 261}, {125, 262}, {126, 263}, {127, 264}, {128, 265}, {129, 266},
    {130, 267}, {131, 268}, {132, 274}, {133, 277}, {134, 275}, {135, 276}, {136, 273}, {137, 278},
    {138, 281}, {139, 285}, {140, 283}, {141, 286}, {142, 284}, {143, 287},
    {144, 7}, {145, 9},
    {146, 12}, {147, 13}, {148, 14}, {149, 15}, {150, 16}, {151, 17}, {152, 18}, {153, 19}, {154, 20},
    {215, 651}, {216, 653},
    {217, 714}, {218, 715}, {219, 716}, {220, 717},
    {221, 5},
    {222, 522}, {223, 626},
    {224, 32}, {225, 51}, {226, 70}, {227, 89},
    {228, 723},
    {229, 724},
};

ModuleMatrix::ModuleMatrix()
    : destinations(kDestinations),
      routePool(kMaxCompiledRoutes),
      compiled(kDestinations),
      compiledRoutes(kMaxCompiledRoutes),
      compiledSubs(kMaxCompiledSubs),
      programSteps(static_cast<size_t>(MatrixDestination::kMaxRoutes) * (4 + 3 * MatrixRoute::kMaxSubModulations)) {
    for (int s = 15; s <= 18; ++s)
        slots[s].source1 = kSrcEnv1 + (s - 15);
    for (int s = 19; s <= 22; ++s)
        slots[s].source1 = kSrcLfo1 + (s - 19);
    for (auto& d : destinations)
        d.routes = routePool.data();
}

void ModuleMatrix::setSlotParameter(int index, float v) {
    if (index < 0 || index >= 150)
        return;
    MatrixSlot& s = slots[index / 10];
    const int field = index % 10;
    const int c = static_cast<int>(v * 999.99f);
    switch (field) {
    case 0: s.source1 = c < 33 ? c - 1 : -1; break;
    case 1: s.source2 = c < 33 ? c - 1 : -1; break;
    case 3: case 5: case 7: case 9: s.target[(field - 3) / 2] = c < 230 && c >= 0 ? c : 0; break;
    default: s.amount[(field - 2) / 2] = v; break;
    }
}

void ModuleMatrix::setShortcutParameter(int slotIndex, int field, float v) {
    if (slotIndex < 15 || slotIndex > 22 || field < 0 || field > 5)
        return;
    MatrixSlot& s = slots[slotIndex];
    const int j = field / 3;
    const int c = static_cast<int>(v * 999.99f);
    switch (field % 3) {
    case 0: s.target[j] = c < 230 && c >= 0 ? c : 0; break;
    case 1: s.amount[j] = v; break;
    default: s.velocity[j] = (v - 0.5f) * 2.0f; break;
    }
}

void ModuleMatrix::setBlockSize(int n) {
    // The evaluation writes its result in one pass, straight into the output: a destination
    // needs no second buffer to work in.
    for (auto& d : compiled)
        d.output = context->allocateBuffer(n + 4, "mtrx out");
}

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
        for (int j = 0; j < r.subModulationCount; ++j)
            r.sub[j] = MatrixSubModulation{};
        r.hasSubModulation = r.subModulationCount = 0;
    }
    usedRoutes = 0;
    std::fill(std::begin(useFlags), std::end(useFlags), 0);
    std::fill(std::begin(destinationActive), std::end(destinationActive), false);
}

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
    r.amount = (amount - 0.5f) * 2.0f;
    r.velocity = velocity;
    r.hasSubModulation = 0;
    r.subModulationCount = 0;
}

template <class Visit>
void ModuleMatrix::forEachSlotRoute(Visit visit) const {
    for (const MatrixSlot& s : slots) {
        if (!hasSource(s))
            continue;
        for (int j = 0; j < 4; ++j) {
            const int t = s.target[j];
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
    for (int d = 0; d < kDestinations; ++d) {
        destinations[static_cast<size_t>(d)].routes = routePool.data() + usedRoutes;
        usedRoutes += counts[d];
    }
    forEachSlotRoute([&](int d, int src, const MatrixSlot& s, int j) {
        addRoute(d, src, s.amount[j], s.velocity[j]);
        const int t = d + 1;
        const int level = (t >= 82 && t <= 154) || (t >= 215 && t <= 223) ? 2 : 1;
        useFlags[src] = std::max(useFlags[src], level);
    });
}

void ModuleMatrix::addSlotRoute(int k, int j, const MatrixSlot& from, int fromTarget) {
    const MatrixSlot& modulated = slots[k];
    const int t = modulated.target[j];
    if (t <= 0 || t > kDestinations)
        return;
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
                k = (t - 155) / 4;
                idx = (t - 155) % 4;
            } else if (const ShortcutAmount* sc = shortcutAmount(t)) {
                k = sc->slot;
                idx = sc->amountIndex;
            } else {
                continue;
            }
            addSlotRoute(k, idx, s, j);
            const int level = t >= 82 && t <= 154 ? 2 : 1;
            for (int src : {s.source1, s.source2})
                if (src >= 0 && src < kSources)
                    useFlags[src] = std::max(useFlags[src], level);
        }
    }
}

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
}

void ModuleMatrix::setSource(int id, float* const* perVoice) {
    if (id < 0 || id >= kSources)
        return;
    if (perVoice == nullptr) {
        clearSource(id);
        return;
    }
    for (int v = 0; v < kVoices; ++v) {
        sources[id][v] = perVoice[v];
        sourceConstant[id][v] = false;
    }
    sourcePresent[id] = true;
}

void ModuleMatrix::setSourceConstant(int id, int voice) {
    if (id >= 0 && id < kSources && voice >= 0 && voice < kVoices)
        sourceConstant[id][voice] = true;
}

void ModuleMatrix::setSourceShared(int id, float* buffer) {
    if (id < 0 || id >= kSources)
        return;
    for (int v = 0; v < kVoices; ++v) {
        sources[id][v] = buffer;
        sourceConstant[id][v] = false;
    }
    sourcePresent[id] = buffer != nullptr;
}

void ModuleMatrix::clearSource(int id) {
    if (id < 0 || id >= kSources)
        return;
    for (int v = 0; v < kVoices; ++v) {
        sources[id][v] = nullptr;
        sourceConstant[id][v] = false;
    }
    sourcePresent[id] = false;
}

void ModuleMatrix::clearSources() {
    for (int id = 0; id < kSources; ++id)
        clearSource(id);
}

void ModuleMatrix::setVelocityBuffers(float* const* velocity, float* const* inverse) {
    for (int v = 0; v < kVoices; ++v) {
        velocityBuffers[v] = velocity ? velocity[v] : nullptr;
        inverseVelocityBuffers[v] = inverse ? inverse[v] : nullptr;
    }
}

void ModuleMatrix::mapParameter(int parameter, int destination, int curveMode) {
    if (parameter < 0 || parameter >= kParameters)
        return;
    paramDestination[parameter] = destination;
    paramCurve[parameter] = curveMode;
    paramMapped[parameter] = destination >= 0 && destination < kDestinations;
}

int ModuleMatrix::destinationOf(int parameter) const {
    return parameter >= 0 && parameter < kParameters ? paramDestination[parameter] : 0;
}

int ModuleMatrix::curveModeOf(int parameter) const {
    return parameter >= 0 && parameter < kParameters ? paramCurve[parameter] : 0;
}

const ModuleMatrix::CompiledDestination* ModuleMatrix::destinationFor(int parameter) const {
    // Parameters that no destination modulates are never evaluated, whatever the map holds.
    if (parameter < 0 || parameter >= kParameters || !paramMapped[parameter])
        return nullptr;
    const int d = paramDestination[parameter];
    return destinationActive[d] ? &compiled[static_cast<size_t>(d)] : nullptr;
}

bool ModuleMatrix::hasActiveRoutes(int parameter) const { return destinationFor(parameter) != nullptr; }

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
    if (t > 0.0f && velocity != nullptr)
        b.sensitivity({matrixkernels::Op::kSensitivity, t, 1.0f - t, velocity});
    else if (t < 0.0f && inverse != nullptr)
        b.sensitivity({matrixkernels::Op::kSensitivity, -t, 1.0f - (-t), inverse});
}

}  // namespace

const float* ModuleMatrix::evaluate(int parameter, const float* base, int n, int voice, bool clamp, bool baseConstant,
                                   float* into) {
    if (voice < 0 || voice >= kVoices || n <= 0)
        return base;
    const CompiledDestination* found = destinationFor(parameter);
    if (found == nullptr)
        return base;
    CompiledDestination& d = compiled[static_cast<size_t>(paramDestination[parameter])];
    if (d.output == nullptr)
        return base;
    const int m = roundUpToFour(n);
    // A route whose source has no buffer table makes the whole evaluation the base; the routes
    // that would be skipped are found first, so that the last one that counts can finish the sum.
    const CompiledRoute* routes = &compiledRoutes[static_cast<size_t>(d.firstRoute)];
    for (int r = 0; r < d.routeCount; ++r)
        if (!sourcePresent[routes[r].source])
            return base;
    // The routes as one program (see ModuleMatrixKernels.h). No source is ever a destination's
    // output buffer (the macros hand the matrix copies), so the pass reads nothing it writes.
    matrixkernels::ProgramBuilder program(programSteps.data());
    const int curve = paramCurve[parameter];
    const float* velocity = velocityBuffers[voice];
    const float* inverse = inverseVelocityBuffers[voice];
    for (int r = 0; r < d.routeCount; ++r) {
        const CompiledRoute& route = routes[r];
        const float* src = sources[route.source][voice];
        if (src == nullptr)
            continue;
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
    float* out = into ? into : d.output;
    matrixkernels::run({programSteps.data(), program.count(), base, baseConstant, clamp, out, m});
    return out;
}

const float* ModuleMatrix::evaluateBlock(int parameter, const float* base, int n, int voice, bool baseConstant) {
    return evaluate(parameter, base, n, voice, true, baseConstant);
}

const float* ModuleMatrix::evaluateBlockInto(int parameter, const float* base, int n, int voice, float* out,
                                             bool baseConstant) {
    return evaluate(parameter, base, n, voice, true, baseConstant, out);
}

const float* ModuleMatrix::evaluateBlockUnclamped(int parameter, const float* base, int n, int voice,
                                                  bool baseConstant) {
    return evaluate(parameter, base, n, voice, false, baseConstant);
}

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
        value *= peak ? std::max(first, last) : (first + last) * 0.5f;
        sum += value;
    }
    *routed = true;
    const float x = base + sum;
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

float ModuleMatrix::evaluateValue(int parameter, float base, int n, int voice) {
    bool routed = false;
    return evaluateScalar(parameter, base, n, voice, false, &routed);
}

float ModuleMatrix::evaluatePeak(int parameter, int n, int voice) {
    bool routed = false;
    const float v = evaluateScalar(parameter, 0.0f, n, voice, true, &routed);
    return routed ? v : 0.0f;
}
