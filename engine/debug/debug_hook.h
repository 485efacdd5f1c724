#pragma once

// What a debugger sees of the command cycle: before a step, while the engine has not yet fetched the
// command at ScriptPos, the step asks Wants (in line: a few loads) and calls BeforeStep only when the
// debugger has something to do at this step. The debugger itself lives outside the interpreter; a step
// pays one test of a pointer when none is attached.

#include <array>
#include <atomic>
#include <cstdint>

namespace tavro {

class Engine;

class DebugHook {
  public:
    virtual ~DebugHook() = default;

    // Whether BeforeStep must see the step at `pos`: at every step while something needs each one (a
    // step command, a pause, a data breakpoint, a request waiting), else only on coming to an offset
    // that a breakpoint may stand on.
    [[gnu::always_inline]] bool Wants(uint16_t pos) {
        arrived_ = pos != lastPos_;
        lastPos_ = pos;
        return everyStep_.load(std::memory_order_relaxed) || (arrived_ && armed_[pos & 0x7FFF] != 0);
    }

    // Called on the engine's thread. It may read and change the engine's state, and may stay (sleeping)
    // while the player's debugger holds the script stopped.
    virtual void BeforeStep(Engine& engine) = 0;

  protected:
    // Whether the step came to its position from another one (a command that stays is seen again at
    // the same position).
    bool arrived() const { return arrived_; }

    std::atomic<bool> everyStep_{true};
    std::array<uint8_t, 0x8000> armed_{};

  private:
    // No position at first, so that the first step comes to its command.
    uint32_t lastPos_ = 0x10000;
    bool arrived_ = true;
};

}  // namespace tavro
