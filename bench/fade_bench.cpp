// One full step of a text-colour fade as the fade commands make it (the step, then the repaint a display
// without a palette needs), on the emulated palette display and on one without a palette.

#include <benchmark/benchmark.h>

#include "engine/graphics/effects.h"
#include "engine/graphics/palette.h"
#include "engine/graphics/present.h"
#include "graphics_scene.h"

namespace {

using namespace tavro;

void FadeSteps(benchmark::State& state, bool noPalette, bool in) {
    bench::GraphicsScene scene(noPalette);
    PresentPage(scene.engine);
    int step = 0;
    for (auto _ : state) {
        // Every seventeen steps the fade starts again, so that each step changes the colours.
        if (step == 0) PrepareTextFade(scene.engine, in ? kFadeInCode : kFadeOutCode, 0);
        if (in) {
            FadeTextStepIn(scene.engine, 0);
        } else {
            FadeTextStepOut(scene.engine, 0);
        }
        RepaintIfNoPalette(scene.engine);
        step = (step + 1) % kFadeSteps;
        if (step == 0 && !in) ApplyTextColours(scene.engine);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FadeInStep(benchmark::State& state) {
    FadeSteps(state, false, true);
}
void BM_FadeOutStep(benchmark::State& state) {
    FadeSteps(state, false, false);
}
void BM_FadeInStepNoPalette(benchmark::State& state) {
    FadeSteps(state, true, true);
}
BENCHMARK(BM_FadeInStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeOutStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeInStepNoPalette)->Unit(benchmark::kMicrosecond);

}  // namespace
