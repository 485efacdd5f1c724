#pragma once

// What a debugger sees of the command cycle: one call before every step, while the engine is not yet
// fetching the command at ScriptPos. The debugger itself lives outside the interpreter; the step pays for
// it with one test of a pointer when none is attached.

namespace tavro {

class Engine;

class DebugHook {
  public:
    virtual ~DebugHook() = default;
    // Called before each ScriptStep on the engine's thread. It may read and change the engine's state,
    // and may stay (sleeping) while the player's debugger holds the script stopped.
    virtual void BeforeStep(Engine& engine) = 0;
};

}  // namespace tavro
