#pragma once

// A fresh engine with its WorkBlock, scripts written into it as words, and the boxes it showed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/interpreter.h"
#include "support/recording_platform.h"

namespace tavro::test {

// Little-endian words of a script, one command at a time, checked against the command table.
class ScriptWords {
  public:
    ScriptWords& operator()(Op op, std::initializer_list<int> operands = {}) {
        const CommandInfo* info = FindCommand(static_cast<uint8_t>(op));
        EXPECT_EQ(operands.size() + 1, info->length)
            << info->name << " takes " << info->length - 1 << " operands";
        Word(static_cast<int>(op));
        for (int w : operands) Word(w);
        return *this;
    }
    // Raw words: a jump table, a code without a command.
    ScriptWords& Words(std::initializer_list<int> words) {
        for (int w : words) Word(w);
        return *this;
    }
    // Byte offset of the next word from the script's own start.
    std::size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    void Word(int w) {
        bytes_.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes_.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    }
    std::vector<uint8_t> bytes_;
};

class ScriptTest : public ::testing::Test {
  protected:
    ScriptTest() : engine(platform, false) {
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        engine.config.angou = 0;
    }

    void Put(std::size_t at, const ScriptWords& words) { PutBytes(at, words.bytes()); }
    void PutBytes(std::size_t at, const std::vector<uint8_t>& bytes) {
        ASSERT_LE(at + bytes.size(), kWorkBlockSize);
        if (bytes.empty()) return;
        std::memcpy(engine.blocks.workBlock.data() + at, bytes.data(), bytes.size());
    }
    // A zero-terminated text.
    void PutText(std::size_t at, std::string_view text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        PutBytes(at, bytes);
    }
    // Puts a one-command script at 0 and runs it once.
    bool RunOne(Op op, std::initializer_list<int> operands = {}) {
        Put(0, ScriptWords()(op, operands));
        return ScriptStep(engine);
    }
    bool Step() { return ScriptStep(engine); }
    void Steps(int count) {
        for (int i = 0; i < count; ++i) ScriptStep(engine);
    }

    int16_t& V(int n) { return engine.script.vars.at(static_cast<std::size_t>(n)); }
    uint16_t Pos() const { return engine.script.scriptPos; }
    uint8_t* Slot(int n) { return engine.blocks.workBlock.data() + kStringSlotsOffset + kSlotSize * n; }
    void SetSlot(int n, std::string_view bytes) {
        ASSERT_LE(bytes.size(), static_cast<std::size_t>(kSlotSize));
        std::memcpy(Slot(n), bytes.data(), bytes.size());
    }
    std::string SlotBytes(int n, std::size_t count = kSlotSize) {
        return std::string(reinterpret_cast<const char*>(Slot(n)), count);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : platform.boxes) texts.push_back(box.text);
        return texts;
    }

    RecordingPlatform platform;
    Engine engine;
};

}  // namespace tavro::test
