// The debug session's breakpoints on a small loop, stepped in this process: conditions and hit counts
// decide at which turns of the loop the script stops.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/debug/debug_session.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "engine/script/interpreter.h"
#include "platform/headless/headless_platform.h"

namespace tavro::debug {
namespace {

using nlohmann::json;

// 0: AddImm V[1], 1 / 6: CompareVarImm V[1], 10 / 12: JumpLess 0 / 16: End — ten arrivals at 0, with
// V[1] = 0 … 9.
void PutLoop(Engine& engine) {
    // Jump targets and script positions count bytes, and each word takes two, so End, the word at
    // index 8, sits at 16.
    const std::vector<uint16_t> words = {
        static_cast<uint16_t>(Op::AddImm),        1, 1,
        static_cast<uint16_t>(Op::CompareVarImm), 1, 10,
        static_cast<uint16_t>(Op::JumpLess),      0, static_cast<uint16_t>(Op::End)};
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Low byte first: the word at index 5, value 10, becomes 0x0A at byte 10 and 0x00 at byte
        // 11.
        engine.blocks.workBlock[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        engine.blocks.workBlock[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

json Request(int seq, const std::string& command, json arguments) {
    return {{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", std::move(arguments)}};
}

TEST(DebugSession, ConditionsAndHitCountsChooseTheStops) {
    struct Case {
        std::string condition;
        std::string hitCondition;
        std::vector<std::string> valuesAtStops;  // V[1] each time the script stopped
    };
    // Hit counts start at one, so "3" stops at the third arrival, where V[1] is 2, and "% 4" at
    // the fourth and eighth. With both fields set, only arrivals that meet the condition are
    // counted: V[1] >= 6 first holds at 6, so hit 2 is at 7.
    const std::vector<Case> cases = {
        {"",
         "",
         {"0 (0x0000)", "1 (0x0001)", "2 (0x0002)", "3 (0x0003)", "4 (0x0004)", "5 (0x0005)", "6 (0x0006)",
          "7 (0x0007)", "8 (0x0008)", "9 (0x0009)"}},
        {"", "3", {"2 (0x0002)"}},
        {"", "% 4", {"3 (0x0003)", "7 (0x0007)"}},
        {"", ">= 9", {"8 (0x0008)", "9 (0x0009)"}},
        {"V[1] == 5", "", {"5 (0x0005)"}},
        {"V[1] >= 6", "2", {"7 (0x0007)"}},
    };
    for (const Case& c : cases) {
        platform::HeadlessPlatform platform(platform::Options{}, {}, {});
        Engine engine(platform, false);
        // PutLoop writes by index and never grows the block, so it must have its size first.
        engine.blocks.workBlock.assign(kWorkBlockSize, 0);
        PutLoop(engine);
        // The session's callback holds the queue, the values and seq by reference, so they are
        // declared before it and outlive it.
        RequestQueue queue;
        std::vector<std::string> values;
        int seq = 100;
        // At each stop the editor asks for V[1] and goes on.
        DebugSession session(queue, [&](const json& message) {
            if (message.value("event", "") == "stopped") {
                // Queued ahead of the continue, so that V[1] is read while the script still stands
                // at the breakpoint.
                queue.Push(Request(++seq, "evaluate", {{"expression", "V[1]"}}));
                queue.Push(Request(++seq, "continue", {{"threadId", 1}}));
            }
            if (message.value("command", "") == "evaluate")
                values.push_back(message["body"].value("result", ""));
        });
        json breakpoint = {{"instructionReference", "0x0000"}};
        if (!c.condition.empty()) breakpoint["condition"] = c.condition;
        if (!c.hitCondition.empty()) breakpoint["hitCondition"] = c.hitCondition;
        // Queued before the first step, so that the arrival with V[1] = 0 counts too.
        queue.Push(Request(1, "setInstructionBreakpoints", {{"breakpoints", json::array({breakpoint})}}));
        session.Attach(&engine);
        // Ends on reaching End without running it; the cap of 100 keeps a script that never gets
        // there from hanging the test.
        for (int step = 0; step < 100 && engine.script.scriptPos != 16; ++step) ScriptStep(engine);
        session.Attach(nullptr);
        EXPECT_EQ(values, c.valuesAtStops) << c.condition << " / " << c.hitCondition;
        // Whatever the stops, the loop must have run its full ten turns.
        EXPECT_EQ(engine.script.vars[1], 10);
    }
}

}  // namespace
}  // namespace tavro::debug
