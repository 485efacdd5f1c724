#pragma once

// An engine with its blocks and a font whose characters are plain blocks of known widths, so that what
// the text code decides (where a character goes, what it rewrites, when it waits) can be read off page 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

using namespace std::string_literals;

#include "engine/graphics/pixels.h"
#include "engine/text/glyphs.h"
#include "engine/text/message_text.h"
#include "engine/text/write_win.h"
#include "platform/fonts/font.h"
#include "script/script_fixture.h"

namespace tavro::test {

// Every character is a solid block 20 rows high: a single byte as wide as its advance, a double-byte
// character 16 columns. 'i' advances 4 pixels, 'W' 12, every other byte 8.
class BlockFont : public platform::Font {
  public:
    void DrawText(platform::GlyphCell& cell, int x, int y, std::string_view text) override {
        const int width = text.size() == 2 ? 16 : CharWidth(static_cast<uint8_t>(text[0]));
        for (int row = std::max(0, y); row < std::min(platform::kGlyphCellHeight, y + 20); ++row) {
            for (int col = std::max(0, x); col < std::min(16, x + width); ++col) {
                cell[static_cast<std::size_t>(row * 2 + col / 8)] |= static_cast<uint8_t>(0x80 >> (col % 8));
            }
        }
        ++drawn;
    }
    int CharWidth(uint8_t byte) override { return byte == 'i' ? 4 : byte == 'W' ? 12 : 8; }
    std::string Describe() const override { return "blocks"; }
    int drawn = 0;
};

class TextTest : public ScriptTest {
  protected:
    TextTest() {
        engine.blocks.pageBlock.assign(kPageBlockSize, 0);
        engine.blocks.frameTileBlock.assign(kFrameTileBlockSize, 0);
        auto font = std::make_unique<BlockFont>();
        blocks = font.get();
        engine.text.textFont = std::move(font);
        engine.text.glyphFont = blocks;
        V(1026) = 24;  // the line pitch
        // English text: characters are drawn where the cursor is, at their whole width.
        engine.config.moji = 1;
    }

    uint8_t& Pixel(int x, int y, int page = 0) {
        return engine.blocks.pageBlock.at(static_cast<std::size_t>(page) * kPageBytes +
                                          static_cast<std::size_t>(y) * kPitch + static_cast<std::size_t>(x));
    }
    // The columns of row y of page 0 that hold a text colour (16-31), as a string of '#' and '.' from x0.
    std::string Row(int y, int x0, int count) {
        std::string row;
        for (int x = x0; x < x0 + count; ++x) row += Pixel(x, y) >= 16 && Pixel(x, y) < 32 ? '#' : '.';
        return row;
    }
    // Opens message window `index` at (x16, y16) units of 16 pixels, without a frame.
    void Open(int index, int x16, int y16, int w16, int h16) {
        OpenMessageWindow(engine, static_cast<uint16_t>(index), static_cast<uint16_t>(x16),
                          static_cast<uint16_t>(y16), static_cast<uint16_t>(w16), static_cast<uint16_t>(h16),
                          0);
    }
    // Runs show-text of the text at `at` into window `index` until it advances (or `passes` run out),
    // with one tick between passes; returns the passes taken.
    int Type(int index, std::size_t at, std::string_view text, int passes = 10000) {
        PutText(at, text);
        Put(0, ScriptWords()(Op::ShowText, {index, static_cast<int>(at)}));
        engine.script.scriptPos = 0;
        for (int i = 1; i <= passes; ++i) {
            engine.shell.ticks.textTicks = static_cast<int16_t>(engine.shell.ticks.textTicks + 1);
            engine.shell.ticks.markerTicks = static_cast<int16_t>(engine.shell.ticks.markerTicks + 1);
            Step();
            if (Pos() != 0) return i;
        }
        return passes;
    }
    // One pass of the main loop a tick after the last.
    bool Pass() {
        ++engine.shell.ticks.textTicks;
        ++engine.shell.ticks.markerTicks;
        return Step();
    }
    // Puts a one-command script at 0 and runs it once from there.
    bool RunAt0(Op op, std::initializer_list<int> operands = {}) {
        engine.script.scriptPos = 0;
        return RunOne(op, operands);
    }
    BlockFont* blocks = nullptr;
};

}  // namespace tavro::test
