#pragma once

// A script debugger session over the Debug Adapter Protocol: the editor's requests come in through a
// queue that the reading thread fills; everything that touches the engine runs on the engine's own
// thread, between two script steps, so the engine's state is never shared.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/debug/source_map.h"
#include "engine/debug/debug_hook.h"

namespace tavro::debug {

// Messages from the editor, from the reading thread to the engine's.
class RequestQueue {
  public:
    void Push(nlohmann::json message);
    // No more messages will come (the editor went away).
    void Close();
    // Sleeps until a message comes; nullopt once closed and empty.
    std::optional<nlohmann::json> Wait();
    std::optional<nlohmann::json> TryTake();
    // A cheap look, for the check before a step.
    bool HasPending() const { return pending_.load(); }
    // Called on the pushing thread after each message and at the close, so that a detached debugger
    // attaches itself again.
    void OnPush(std::function<void()> wake);

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<nlohmann::json> messages_;
    bool closed_ = false;
    std::atomic<bool> pending_{false};
    std::function<void()> wake_;
};

// Runs the engine with these program arguments; `attach` is called with the engine before its first step
// and with null once the run is over, before the engine goes.
using AttachFn = std::function<void(Engine*)>;
using RunEngineFn = std::function<int(const std::vector<std::string>& args, const AttachFn& attach)>;
using SendFn = std::function<void(const nlohmann::json& message)>;

// A breakpoint's hit count: "5" (the fifth time), ">= 5", "> 5", "% 5" (every fifth).
struct HitCondition {
    enum class Op : uint8_t { kAlways, kEqual, kAtLeast, kAbove, kEvery } op = Op::kAlways;
    int count = 0;
};

class DebugSession : public DebugHook {
  public:
    DebugSession(RequestQueue& queue, SendFn send);
    ~DebugSession() override;
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    // The whole session: initialize and launch, the run of the game, its end. Returns when the editor
    // disconnects or goes away.
    void Serve(const RunEngineFn& run);
    // Attaches the session to an engine (null: the run is over).
    void Attach(Engine* engine);

    void BeforeStep(Engine& engine) override;

  private:
    enum class Phase : uint8_t { kStarting, kRunning, kEnded, kDone };
    enum class StepMode : uint8_t { kNone, kIn, kOver, kOut };

    struct Breakpoint {
        int id = 0;
        std::string script;  // lower case; empty: whichever script the buffer holds
        uint16_t address = 0;
        std::string condition;
        HitCondition hit;
        int hits = 0;
    };
    struct Watch {
        int id = 0;
        int variable = 0;
        int16_t last = 0;
        std::string condition;
        HitCondition hit;
        int hits = 0;
    };

    void Handle(const nlohmann::json& message);
    void Respond(const nlohmann::json& request, nlohmann::json body = nlohmann::json::object());
    void Fail(const nlohmann::json& request, const std::string& message);
    void Event(const std::string& name, nlohmann::json body = nlohmann::json::object());

    // Requests, each answered before it returns.
    void Initialize(const nlohmann::json& request);
    void Launch(const nlohmann::json& request);
    void SetBreakpoints(const nlohmann::json& request);
    void SetInstructionBreakpoints(const nlohmann::json& request);
    void DataBreakpointInfo(const nlohmann::json& request);
    void SetDataBreakpoints(const nlohmann::json& request);
    void StackTrace(const nlohmann::json& request);
    void Scopes(const nlohmann::json& request);
    void Variables(const nlohmann::json& request);
    void SetVariable(const nlohmann::json& request);
    void Evaluate(const nlohmann::json& request);
    void Disassemble(const nlohmann::json& request);
    void Resume(const nlohmann::json& request, StepMode mode);
    void EndGame(const nlohmann::json& request, bool disconnect);

    // The engine's side.
    void DrainRequests();
    void Stop(const std::string& reason, const std::string& description, const std::vector<int>& ids);
    void RebuildArmed();
    // Says whether every step must be seen, and lets go of the engine when none needs to be.
    void SettleAfterStep();
    // On the reading thread: the engine is to see the session again at its next step.
    void Wake();
    bool BreakpointMatches(const Breakpoint& bp, uint16_t pos) const;
    bool Hit(const std::string& condition, const HitCondition& hit, int& hits, std::string& error);
    std::string ScriptAt(uint16_t address) const;
    const SourceMap* MapAt(uint16_t address) const;
    nlohmann::json Frame(int id, uint16_t address) const;
    std::optional<std::string> EvaluateText(const std::string& expression, std::string& error) const;
    std::string InstructionText(uint16_t address, int& length) const;

    RequestQueue& queue_;
    SendFn send_;
    int seq_ = 1;
    Phase phase_ = Phase::kStarting;
    Engine* engine_ = nullptr;
    std::mutex attachMutex_;  // engine_ as the reading thread sees it

    // What launch said.
    bool launched_ = false;
    bool configured_ = false;
    bool stopOnEntry_ = false;
    std::vector<std::string> engineArgs_;
    std::map<std::string, SourceMap> maps_;  // by lower-case script name

    // The run.
    bool firstStep_ = true;
    bool stopped_ = false;
    bool ending_ = false;
    bool disconnected_ = false;
    bool pauseRequested_ = false;
    StepMode stepMode_ = StepMode::kNone;
    int stepDepth_ = 0;
    int nextBreakpointId_ = 1;
    std::map<std::string, std::vector<Breakpoint>> sourceBreakpoints_;  // by the source's path
    std::vector<Breakpoint> instructionBreakpoints_;
    std::vector<Watch> watches_;
    bool anyBreakpoint_ = false;
};

}  // namespace tavro::debug
