// The counting loop the interpreter's benchmarks run, put at the start of the script area: it counts V[1]
// up to 30000 and starts again.
//   0: AddImm 1, 1
//   6: CompareVarImm 1, 30000
//  12: JumpLess 0
//  16: SetVarImm 1, 0
//  22: Jump 0

#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/script/command_table.h"

namespace tavro::bench {

inline void PutCountingLoop(Engine& engine) {
    const std::vector<uint16_t> words = {
        static_cast<uint16_t>(Op::AddImm),
        1,
        1,
        static_cast<uint16_t>(Op::CompareVarImm),
        1,
        30000,
        static_cast<uint16_t>(Op::JumpLess),
        0,
        static_cast<uint16_t>(Op::SetVarImm),
        1,
        0,
        static_cast<uint16_t>(Op::Jump),
        0,
    };
    uint8_t* work = engine.blocks.workBlock.data();
    for (std::size_t i = 0; i < words.size(); ++i) {
        work[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        work[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

}  // namespace tavro::bench
