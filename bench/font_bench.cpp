// The font service: the time from asking for a face to its first drawn glyph (files opened, sizes set, the
// glyph rendered; the goal: well under 50 ms), and drawing a character already drawn once, which should
// cost about a copy of its 48-byte cell.

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/font_resolver.h"
#include "platform/host/cp932.h"

namespace {

using tavro::platform::Font;
using tavro::platform::FontDesc;
using tavro::platform::GlyphCell;
namespace fonts = tavro::platform::fonts;

FontDesc Desc(const char* faceUtf8, int weight) {
    FontDesc desc;
    desc.weight = weight;
    desc.faceName = tavro::host::Utf8ToCp932(faceUtf8).value_or("");
    return desc;
}

void FirstGlyph(benchmark::State& state, const char* face, const std::string& bytes, bool bitmapFonts) {
    fonts::FontSearch search;
    if (!bitmapFonts) search.bitmapDir = "/nonexistent";
    const FontDesc desc = Desc(face, 700);
    for (auto _ : state) {
        auto font = fonts::OpenFont(desc, {}, search);
        GlyphCell cell{};
        font->DrawText(cell, 0, 0, bytes);
        benchmark::DoNotOptimize(cell);
        benchmark::DoNotOptimize(font->CharWidth(static_cast<uint8_t>(bytes[0])));
    }
    state.SetLabel(fonts::OpenFont(desc, {}, search)->Describe());
}

void BM_FirstGlyphMincho(benchmark::State& state) {
    FirstGlyph(state, "ＭＳ 明朝", "\x88\x9F", true);
}
void BM_FirstGlyphMinchoHalfWidth(benchmark::State& state) {
    FirstGlyph(state, "ＭＳ 明朝", "A", true);
}
void BM_FirstGlyphIpaMincho(benchmark::State& state) {
    FirstGlyph(state, "ＭＳ 明朝", "\x88\x9F", false);
}
void BM_FirstGlyphHelv(benchmark::State& state) {
    FirstGlyph(state, "Helv", "A", true);
}
void BM_FirstGlyphHelvJapanese(benchmark::State& state) {
    FirstGlyph(state, "Helv", "\x88\x9F", true);
}
BENCHMARK(BM_FirstGlyphMincho)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstGlyphMinchoHalfWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstGlyphIpaMincho)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstGlyphHelv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstGlyphHelvJapanese)->Unit(benchmark::kMillisecond);

// A face only fontconfig knows, with fontconfig's configuration and cache read anew each time, as on the
// first font a program opens.
void BM_FirstGlyphThroughFontconfigCold(benchmark::State& state) {
    const FontDesc desc = Desc("DejaVu Sans", 700);
    for (auto _ : state) {
        state.PauseTiming();
        FcFini();
        state.ResumeTiming();
        auto font = fonts::OpenFont(desc, {});
        GlyphCell cell{};
        font->DrawText(cell, 0, 0, "A");
        benchmark::DoNotOptimize(cell);
    }
    state.SetLabel(fonts::OpenFont(desc, {})->Describe());
}
BENCHMARK(BM_FirstGlyphThroughFontconfigCold)->Unit(benchmark::kMillisecond);

// A line of message text, one DrawText a character as the engine draws it, every character drawn before.
void CachedText(benchmark::State& state, const char* face, const char* textUtf8, int x) {
    auto font = fonts::OpenFont(Desc(face, 700), {});
    const std::string text = tavro::host::Utf8ToCp932(textUtf8).value_or("");
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = tavro::host::IsCp932LeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
        characters.push_back(text.substr(i, n));
        i += n;
    }
    for (const auto& c : characters) {
        GlyphCell cell{};
        font->DrawText(cell, x, 0, c);
    }
    for (auto _ : state) {
        for (const auto& c : characters) {
            GlyphCell cell{};
            font->DrawText(cell, x, 0, c);
            benchmark::DoNotOptimize(cell);
            benchmark::DoNotOptimize(font->CharWidth(static_cast<uint8_t>(c[0])));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(characters.size()));
}

void BM_CachedDrawTextMincho(benchmark::State& state) {
    CachedText(state, "ＭＳ 明朝", "吾輩は猫である。名前はまだ無い。ｱｲｳ 123 ABC", -1);
}
void BM_CachedDrawTextHelv(benchmark::State& state) {
    CachedText(state, "Helv", "The quick brown fox jumps over the lazy dog.", 0);
}
BENCHMARK(BM_CachedDrawTextMincho);
BENCHMARK(BM_CachedDrawTextHelv);

}  // namespace
