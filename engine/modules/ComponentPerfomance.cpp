/*
 * Gives one voice a pointer per macro: the module's shared smoother buffer when the matrix hands
 * that back, otherwise a copy private to the voice. render() reads through the pointers link()
 * stores and does nothing until setBlockSize() has provided the copies.
 */
#include "engine/modules/ComponentPerfomance.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineContext.h"
#include "engine/ModuleMatrix.h"
#include "engine/modules/ModulePerfomance.h"

ComponentPerfomance::ComponentPerfomance() {
    for (auto& c : copies)
        registerBlockBuffer(&c);
}

void ComponentPerfomance::link(int voiceIndex, const ModulePerfomance* owner, EngineContext* ctx, ModuleMatrix* m) {
    voice = voiceIndex;
    module = owner;
    context = ctx;
    matrix = m;
}

void ComponentPerfomance::setBlockSize(int n) {
    Component::setBlockSize(n);
    // Stays 0 when no copy buffer was obtained, so the size check in render() returns before the
    // memcpy.
    allocatedSize = copies[0] != nullptr ? n : 0;
}

void ComponentPerfomance::clearOutputs() {
    for (auto& o : outputs)
        o = nullptr;
}

void ComponentPerfomance::render(int n) {
    // A block longer than the copies is skipped whole; outputs keep their earlier pointers.
    if (n <= 0 || n > allocatedSize)
        return;
    for (int k = 0; k < kMacros; ++k) {
        float* base = module->smootherBuffer(k);
        const float* result =
            matrix->evaluateBlock(module->registeredParameter(k), base, n, voice, module->smoother(k).settled());
        if (result == base || result == nullptr) {
            outputs[k] = base;
            continue;
        }
        // The matrix's result is shared by every voice and overwritten by the next voice's
        // evaluation; each voice keeps its own.
        std::memcpy(copies[k], result, sizeof(float) * static_cast<size_t>(n));
        outputs[k] = copies[k];
    }
}
