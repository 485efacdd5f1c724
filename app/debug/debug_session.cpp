/*
 * Runs one debugging session: it takes the editor's requests from a queue, answers them through
 * send_, and stops and resumes the script the engine is running. Serve handles requests itself
 * until the game is launched and configured, then blocks in run; from there BeforeStep drains the
 * queue between steps and calls Stop, which waits on the queue until a request lets the script go
 * on. Both ways lead to Handle. The queue is filled from another thread, and its wake-up attaches
 * the session to the engine again after SettleAfterStep has detached it for want of work.
 */
#include "app/debug/debug_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/debug/session_parts.h"
#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "platform/host/ascii.h"
#include "platform/host/cp932.h"

namespace tavro::debug {

using namespace session_parts;

// ---- The queue ----------------------------------------------------------------------------------------

// The wake-up runs under the queue's lock, so that a session that goes away (and clears it under the
// same lock) is never called after.
void RequestQueue::Push(json message) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
    // Set before wake_ runs. SettleAfterStep clears everyStep_ and then looks at the queue, so
    // either it sees this flag, or its clearing came first and the wake-up sets everyStep_ again.
    pending_.store(true);
    ready_.notify_one();
    if (wake_) wake_();
}

// Ends the input, not the queue's contents: messages already in it are still handed out, and only
// then does Wait return nothing.
void RequestQueue::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    pending_.store(true);
    ready_.notify_one();
    if (wake_) wake_();
}

void RequestQueue::OnPush(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

std::optional<json> RequestQueue::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !messages_.empty(); });
    if (messages_.empty()) return std::nullopt;
    json message = std::move(messages_.front());
    messages_.pop_front();
    pending_.store(!messages_.empty() || closed_);
    return message;
}

std::optional<json> RequestQueue::TryTake() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (messages_.empty()) {
        // Falls back to closed_, not to false: an empty but closed queue goes on counting as
        // pending, or the end of the stream would go unnoticed during a run.
        pending_.store(closed_);
        return std::nullopt;
    }
    json message = std::move(messages_.front());
    messages_.pop_front();
    pending_.store(!messages_.empty() || closed_);
    return message;
}

// ---- The session ---------------------------------------------------------------------------------------

DebugSession::DebugSession(RequestQueue& queue, SendFn send) : queue_(queue), send_(std::move(send)) {
    queue_.OnPush([this] { Wake(); });
}

DebugSession::~DebugSession() {
    // The reader thread holds the queue by its own shared pointer and can push after the session
    // is gone. The wake-up captures this, so it has to be taken out here.
    queue_.OnPush({});
}

void DebugSession::Attach(Engine* engine) {
    std::lock_guard<std::mutex> lock(attachMutex_);
    // The old engine's pointer to this session is cleared while engine_ still names that engine;
    // one line later it could no longer be reached.
    if (engine_ != nullptr && engine == nullptr) engine_->debugger.store(nullptr);
    engine_ = engine;
    if (engine != nullptr) {
        everyStep_.store(true);
        engine->debugger.store(this);
    }
}

// Runs on the pushing thread with the queue's mutex held, so the lock order is the queue's mutex
// first, attachMutex_ second. Code that holds attachMutex_ must not call a queue method that
// locks, or the two threads can block each other.
void DebugSession::Wake() {
    everyStep_.store(true);
    std::lock_guard<std::mutex> lock(attachMutex_);
    if (engine_ != nullptr) engine_->debugger.store(this);
}

// Decides how closely the session still has to follow the script. With a step, a pause, a watch or
// a request outstanding, everyStep_ stays set. With only breakpoints it is cleared but the session
// stays attached. With neither, and the game not ending, the session detaches and leaves it to
// Wake to come back.
void DebugSession::SettleAfterStep() {
    const bool needed = firstStep_ || stepMode_ != StepMode::kNone || pauseRequested_ || !watches_.empty();
    // Cleared first and set again after the look at the queue, so that a message pushed meanwhile is
    // never missed.
    everyStep_.store(false);
    if (needed || queue_.HasPending()) {
        everyStep_.store(true);
        return;
    }
    if (!anyBreakpoint_ && !ending_) {
        std::lock_guard<std::mutex> lock(attachMutex_);
        if (engine_ != nullptr) engine_->debugger.store(nullptr);
        // A message that came while the lock was being taken attaches again at once.
        if (queue_.HasPending() && engine_ != nullptr) engine_->debugger.store(this);
    }
}

void DebugSession::Respond(const json& request, json body) {
    json response = {{"seq", seq_++},
                     {"type", "response"},
                     {"request_seq", IntField(request, "seq").value_or(0)},
                     {"success", true},
                     {"command", StringField(request, "command").value_or("")}};
    if (!body.empty()) response["body"] = std::move(body);
    send_(response);
}

// The text goes out twice: message is the short form, and body.error is the structured one, whose
// showUser asks the editor to display it.
void DebugSession::Fail(const json& request, const std::string& message) {
    send_({{"seq", seq_++},
           {"type", "response"},
           {"request_seq", IntField(request, "seq").value_or(0)},
           {"success", false},
           {"command", StringField(request, "command").value_or("")},
           {"message", message},
           {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
}

void DebugSession::Event(const std::string& name, json body) {
    json event = {{"seq", seq_++}, {"type", "event"}, {"event", name}};
    if (!body.empty()) event["body"] = std::move(body);
    send_(event);
}

void DebugSession::Serve(const RunEngineFn& run) {
    // launch and configurationDone may come in either order, and the game starts only after both.
    // A disconnect here moves phase_ to kDone, which ends the loop without a run.
    while (phase_ == Phase::kStarting) {
        std::optional<json> message = queue_.Wait();
        if (!message) return;
        Handle(*message);
        if (launched_ && configured_ && phase_ == Phase::kStarting) phase_ = Phase::kRunning;
    }
    if (phase_ != Phase::kRunning) return;
    // Blocks for the whole game. Meanwhile requests are handled inside this call, from BeforeStep
    // and Stop.
    int exitCode = run(engineArgs_, [this](Engine* engine) { Attach(engine); });
    phase_ = Phase::kEnded;
    Event("exited", {{"exitCode", exitCode}});
    Event("terminated");
    if (disconnected_) return;
    while (phase_ == Phase::kEnded) {
        std::optional<json> message = queue_.Wait();
        if (!message) return;
        Handle(*message);
    }
}

void DebugSession::Handle(const json& message) {
    // ReadMessages queues this entry for a message it could not take. The event is sent from here
    // so that it gets its seq_ in turn with the session's other messages.
    if (const json* error = Field(message, "_readerError")) {
        Event("output", {{"category", "stderr"},
                         {"output", "tavro: a message from the editor was refused: " +
                                        (error->is_string() ? error->get<std::string>() : "") + "\n"}});
        return;
    }
    if (StringField(message, "type") != "request") {
        // Responses to our own requests, events: nothing is asked of them.
        if (!StringField(message, "type")) Fail(message, "a message without a type is not a request");
        return;
    }
    std::optional<std::string> command = StringField(message, "command");
    if (!command || !IntField(message, "seq")) {
        Fail(message, "a request needs a command and a seq number");
        return;
    }
    const bool running = engine_ != nullptr;
    const std::string& c = *command;
    // A json exception out of a handler becomes a failed answer, so one malformed request does not
    // end the session. Other exceptions pass through, so the handlers' filesystem calls need their
    // error_code forms.
    try {
        if (c == "initialize") return Initialize(message);
        if (c == "launch") return Launch(message);
        if (c == "attach") return Fail(message, "tavro starts the game itself: use a launch configuration");
        if (c == "configurationDone") {
            configured_ = true;
            return Respond(message);
        }
        if (c == "setBreakpoints") return SetBreakpoints(message);
        if (c == "setInstructionBreakpoints") return SetInstructionBreakpoints(message);
        if (c == "setExceptionBreakpoints") return Respond(message, {{"breakpoints", json::array()}});
        if (c == "setFunctionBreakpoints") return Respond(message, {{"breakpoints", json::array()}});
        if (c == "dataBreakpointInfo") return DataBreakpointInfo(message);
        if (c == "setDataBreakpoints") return SetDataBreakpoints(message);
        if (c == "threads") {
            json threads = json::array();
            if (phase_ == Phase::kRunning) threads.push_back({{"id", kThreadId}, {"name", "script"}});
            return Respond(message, {{"threads", threads}});
        }
        if (c == "disconnect") return EndGame(message, true);
        if (c == "terminate") return EndGame(message, false);
        // Requests below this test may count on an engine; Resume, for one, uses engine_ without a
        // check of its own.
        if (!running) {
            return Fail(message, phase_ == Phase::kStarting ? "the game is not running yet: send launch first"
                                                            : "the game has ended");
        }
        if (c == "pause") {
            // Only a flag: the stop itself happens in BeforeStep. While the script is stopped the
            // flag stays down, or the script would halt again right after the next resume.
            if (!stopped_) pauseRequested_ = true;
            return Respond(message);
        }
        if (c == "continue") return Resume(message, StepMode::kNone);
        if (c == "next") return Resume(message, StepMode::kOver);
        if (c == "stepIn") return Resume(message, StepMode::kIn);
        if (c == "stepOut") return Resume(message, StepMode::kOut);
        if (c == "stackTrace") return StackTrace(message);
        if (c == "scopes") return Scopes(message);
        if (c == "variables") return Variables(message);
        if (c == "setVariable") return SetVariable(message);
        if (c == "evaluate") return Evaluate(message);
        if (c == "disassemble") return Disassemble(message);
        return Fail(message, "tavro does not know the request '" + c + "'");
    } catch (const json::exception& e) {
        Fail(message, std::string("the arguments of '") + c + "' cannot be read: " + e.what());
    }
}

void DebugSession::Initialize(const json& request) {
    if (phase_ != Phase::kStarting || launched_) return Fail(request, "initialize comes once, first");
    Respond(request, {{"supportsConfigurationDoneRequest", true},
                      {"supportsConditionalBreakpoints", true},
                      {"supportsHitConditionalBreakpoints", true},
                      {"supportsSetVariable", true},
                      {"supportsDataBreakpoints", true},
                      {"supportsInstructionBreakpoints", true},
                      {"supportsDisassembleRequest", true},
                      {"supportsSteppingGranularity", false},
                      {"supportsTerminateRequest", true},
                      {"supportsEvaluateForHovers", true}});
    // In the protocol this event tells the editor to send its breakpoints and then
    // configurationDone, which Serve waits for.
    Event("initialized");
}

// Checks the arguments, turns them into the engine's command line and loads the source maps; Serve
// starts the game later. Each refusal returns before launched_, stopOnEntry_, maps_ or engineArgs_
// is set, so the editor can correct the arguments and send launch again.
void DebugSession::Launch(const json& request) {
    if (phase_ != Phase::kStarting || launched_) return Fail(request, "the game is launched already");
    const json& args = Arguments(request);
    std::optional<std::string> gameDir = StringField(args, "gameDir");
    if (!gameDir) return Fail(request, "launch needs \"gameDir\": the game's folder (where LIB0.LST is)");
    std::error_code ec;
    std::filesystem::path game = std::filesystem::absolute(*gameDir, ec);
    if (ec || !std::filesystem::is_directory(game, ec))
        return Fail(request, "launch: the game folder '" + *gameDir + "' is not there");
    std::vector<std::string> argv = {"--game-dir", game.string()};
    if (BoolField(args, "headless").value_or(false)) argv.push_back("--headless");
    if (auto windir = StringField(args, "windir")) {
        std::filesystem::path w = std::filesystem::absolute(*windir, ec);
        if (ec || !std::filesystem::is_directory(w, ec))
            return Fail(request,
                        "launch: the Windows directory '" + *windir + "' is not there (make it first)");
        argv.push_back("--windir");
        argv.push_back(w.string());
    }
    if (auto input = StringField(args, "input")) {
        if (!BoolField(args, "headless").value_or(false))
            return Fail(request,
                        "launch: an input timeline replays only in a headless run (\"headless\": true)");
        std::filesystem::path i = std::filesystem::absolute(*input, ec);
        if (ec || !std::filesystem::is_regular_file(i, ec))
            return Fail(request, "launch: the input timeline '" + *input + "' is not there");
        argv.push_back("--input");
        argv.push_back(i.string());
    }
    if (auto trace = StringField(args, "trace")) {
        argv.push_back("--trace");
        argv.push_back(std::filesystem::absolute(*trace, ec).string());
    }
    if (auto id = StringField(args, "game")) {
        static const char* const kIds[] = {"VELJ", "VELE", "KWOJ", "KWOE"};
        if (std::find(std::begin(kIds), std::end(kIds), *id) == std::end(kIds))
            return Fail(request, "launch: \"game\" is one of VELJ, VELE, KWOJ, KWOE, not '" + *id + "'");
        argv.push_back("/" + *id);
    }
    stopOnEntry_ = BoolField(args, "stopOnEntry").value_or(false);

    std::vector<std::filesystem::path> folders = {game};
    if (const json* extra = Field(args, "sourceMaps"); extra != nullptr && extra->is_array()) {
        for (const json& folder : *extra) {
            if (folder.is_string())
                folders.push_back(std::filesystem::absolute(folder.get<std::string>(), ec));
        }
    }
    std::vector<std::string> problems;
    maps_ = LoadSourceMaps(folders, problems);
    for (const std::string& problem : problems) {
        Event("output",
              {{"category", "console"}, {"output", "tavro: a source map cannot be read: " + problem + "\n"}});
    }
    engineArgs_ = std::move(argv);
    launched_ = true;
    Respond(request);
}

// ---- Breakpoints ----------------------------------------------------------------------------------------

void DebugSession::SetBreakpoints(const json& request) {
    const json& args = Arguments(request);
    const json* source = Field(args, "source");
    std::optional<std::string> path = source != nullptr ? StringField(*source, "path") : std::nullopt;
    if (!path) return Fail(request, "setBreakpoints needs source.path, a file of a script's source");
    std::error_code ec;
    std::filesystem::path wanted = std::filesystem::weakly_canonical(*path, ec);
    if (ec) wanted = *path;
    // The maps' files that are this one: by path, else by name (a build that assembles a copy).
    std::vector<std::pair<const SourceMap*, int>> files;
    // The name is tried only when no path matches. It can then match files in several folders, and
    // all of them are used.
    for (bool byName : {false, true}) {
        for (const auto& [name, map] : maps_) {
            for (std::size_t i = 0; i < map.files.size(); ++i) {
                std::filesystem::path f = std::filesystem::weakly_canonical(map.files[i], ec);
                if (ec) f = map.files[i];
                bool same = byName ? f.filename() == wanted.filename() : f == wanted;
                if (same) files.push_back({&map, static_cast<int>(i)});
            }
        }
        if (!files.empty()) break;
    }
    std::vector<Breakpoint>& list = sourceBreakpoints_[wanted.string()];
    list.clear();
    json result = json::array();
    const json* wantedBps = Field(args, "breakpoints");
    if (wantedBps != nullptr && wantedBps->is_array()) {
        for (const json& b : *wantedBps) {
            int line = static_cast<int>(IntField(b, "line").value_or(0));
            int id = nextBreakpointId_++;
            json out = {{"id", id}, {"verified", false}, {"line", line}};
            std::string condition = StringField(b, "condition").value_or("");
            std::optional<HitCondition> hit = ParseHit(StringField(b, "hitCondition").value_or(""));
            std::string error;
            // A condition that fails now is refused only while an engine is attached. Before that
            // it is kept, and Hit tries it again when the script gets there.
            if (!condition.empty() && !EvaluateText(condition, error) && engine_ != nullptr) {
                out["message"] = "the condition cannot be read: " + error;
                result.push_back(out);
                continue;
            }
            if (!hit) {
                out["message"] = "a hit count is a number, or >= N, > N, % N";
                result.push_back(out);
                continue;
            }
            // The first command on this line or below it, in every script made from this file.
            int bestLine = 0;
            for (const auto& [map, file] : files) {
                int found = 0;
                for (const auto& [address, place] : map->lines) {
                    if (place.file == file && place.line >= line && (found == 0 || place.line < found))
                        found = place.line;
                }
                if (found != 0 && (bestLine == 0 || found < bestLine)) bestLine = found;
            }
            if (bestLine != 0) {
                for (const auto& [map, file] : files) {
                    for (const auto& [address, place] : map->lines) {
                        if (place.file == file && place.line == bestLine) {
                            // The script's name is lower-cased here and in
                            // SetInstructionBreakpoints, because BreakpointMatches compares names
                            // exactly.
                            list.push_back({id, host::LowerAscii(map->script), address, condition, *hit, 0});
                        }
                    }
                }
                out["verified"] = true;
                out["line"] = bestLine;
            } else {
                out["message"] = files.empty() ? "no script's source map names this file (assemble it with "
                                                 "tavro-script asm --source-map)"
                                               : "no command on this line or below it";
            }
            result.push_back(out);
        }
    }
    RebuildArmed();
    Respond(request, {{"breakpoints", result}});
}

// Replaces the whole set, for all scripts at once. Conditions are not tried here; one that cannot
// be read is told when Hit meets it.
void DebugSession::SetInstructionBreakpoints(const json& request) {
    instructionBreakpoints_.clear();
    json result = json::array();
    const json* wanted = Field(Arguments(request), "breakpoints");
    if (wanted != nullptr && wanted->is_array()) {
        for (const json& b : *wanted) {
            int id = nextBreakpointId_++;
            json out = {{"id", id}, {"verified", false}};
            // "story.dsd:0x0120" names a script and its offset; "0x0120" whichever script runs there.
            std::string reference = StringField(b, "instructionReference").value_or("");
            std::string script;
            // Split at the last colon, so a colon within the script's name stays part of it. With
            // "story.dsd:0x0120" and an offset of 16, script is story.dsd and the address becomes
            // 0x0130.
            std::size_t colon = reference.rfind(':');
            if (colon != std::string::npos) {
                script = host::LowerAscii(reference.substr(0, colon));
                reference = reference.substr(colon + 1);
            }
            auto address = ParseInteger(reference);
            if (address) *address += IntField(b, "offset").value_or(0);
            std::optional<HitCondition> hit = ParseHit(StringField(b, "hitCondition").value_or(""));
            // The range is checked after the offset is added, since the sum is what gets narrowed
            // to uint16_t.
            if (!address || *address < 0 || *address >= static_cast<long>(kScriptAreaSize)) {
                out["message"] =
                    "an instruction reference is an offset of the script area (0x0000-0x7FFF), "
                    "alone or after a script's name and a colon";
            } else if (!hit) {
                out["message"] = "a hit count is a number, or >= N, > N, % N";
            } else {
                instructionBreakpoints_.push_back({id, script, static_cast<uint16_t>(*address),
                                                   StringField(b, "condition").value_or(""), *hit, 0});
                out["verified"] = true;
                out["instructionReference"] = Hex4(static_cast<unsigned>(*address));
            }
            result.push_back(out);
        }
    }
    RebuildArmed();
    Respond(request, {{"breakpoints", result}});
}

// Tells the editor whether a name can be watched; a null dataId is the protocol's no. The id is
// rebuilt from the parsed number in the form SetDataBreakpoints reads back with Register, so it
// means the same in a later session.
void DebugSession::DataBreakpointInfo(const json& request) {
    std::string name = StringField(Arguments(request), "name").value_or("");
    auto reg = Register(name);
    if (!reg || reg->first != 'V' || reg->second < 0 || reg->second >= kVariableCount) {
        return Respond(request,
                       {{"dataId", nullptr}, {"description", "only a variable V[0]…V[1031] can be watched"}});
    }
    std::string id = "V[" + std::to_string(reg->second) + "]";
    Respond(request, {{"dataId", id},
                      {"description", id + " changes"},
                      {"accessTypes", json::array({"write"})},
                      {"canPersist", true}});
}

// Replaces all watches. A watch belongs to no address and so is not in armed_: instead, a
// non-empty watches_ makes SettleAfterStep keep everyStep_ set, and BeforeStep compares the
// values.
void DebugSession::SetDataBreakpoints(const json& request) {
    watches_.clear();
    json result = json::array();
    const json* wanted = Field(Arguments(request), "breakpoints");
    if (wanted != nullptr && wanted->is_array()) {
        for (const json& b : *wanted) {
            int id = nextBreakpointId_++;
            auto reg = Register(StringField(b, "dataId").value_or(""));
            std::optional<HitCondition> hit = ParseHit(StringField(b, "hitCondition").value_or(""));
            // The bounds test keeps the number inside script.vars, both here and in BeforeStep,
            // which indexes without checking.
            if (!reg || reg->first != 'V' || reg->second < 0 || reg->second >= kVariableCount || !hit) {
                result.push_back({{"id", id},
                                  {"verified", false},
                                  {"message", "a data breakpoint watches a variable V[0]…V[1031]"}});
                continue;
            }
            int n = static_cast<int>(reg->second);
            int16_t now = engine_ != nullptr ? engine_->script.vars[static_cast<std::size_t>(n)] : 0;
            watches_.push_back({id, n, now, StringField(b, "condition").value_or(""), *hit, 0});
            result.push_back({{"id", id}, {"verified", true}});
        }
    }
    Respond(request, {{"breakpoints", result}});
}

// armed_ holds one flag per script offset, so that BeforeStep searches the lists only where
// something is set. It is rebuilt whole after a change: two breakpoints can share an offset, and
// clearing the flag for one that was removed would disarm the other.
void DebugSession::RebuildArmed() {
    std::fill(armed_.begin(), armed_.end(), 0);
    anyBreakpoint_ = false;
    auto arm = [&](const Breakpoint& bp) {
        if (bp.address < armed_.size()) armed_[bp.address] = 1;
        anyBreakpoint_ = true;
    };
    for (const auto& [path, list] : sourceBreakpoints_) {
        for (const Breakpoint& bp : list) arm(bp);
    }
    for (const Breakpoint& bp : instructionBreakpoints_) arm(bp);
}

// The flag in armed_ says nothing about which script is meant. An empty name, from an instruction
// reference without one, fits whichever script is there.
bool DebugSession::BreakpointMatches(const Breakpoint& bp, uint16_t pos) const {
    return bp.address == pos && (bp.script.empty() || bp.script == ScriptAt(pos));
}

// Decides whether a breakpoint or watch that was reached really stops. A pass on which the
// condition is false is not counted, so a hit count means the passes on which it held.
bool DebugSession::Hit(const std::string& condition, const HitCondition& hit, int& hits, std::string& error) {
    if (!condition.empty()) {
        std::optional<std::string> value = EvaluateText(condition, error);
        if (!value) return true;  // a condition that cannot be read stops, and says why
        // The value comes as text, so falsehood is read from its form. The last test looks only at
        // the start of the text: "0 (" counts as zero, "10 (" does not.
        if (*value == "false" || *value == "0" || value->rfind("0 (", 0) == 0) return false;
    }
    ++hits;
    // With a count of 3, kEqual stops on the third hit only, kAtLeast from the third on, kAbove
    // from the fourth on, and kEvery on the third, sixth, ninth and so on.
    switch (hit.op) {
        case HitCondition::Op::kAlways:
            return true;
        case HitCondition::Op::kEqual:
            return hits == hit.count;
        case HitCondition::Op::kAtLeast:
            return hits >= hit.count;
        case HitCondition::Op::kAbove:
            return hits > hit.count;
        case HitCondition::Op::kEvery:
            return hits % hit.count == 0;
    }
    return true;
}

// ---- The step ------------------------------------------------------------------------------------------

void DebugSession::DrainRequests() {
    while (std::optional<json> message = queue_.TryTake()) Handle(*message);
    if (!queue_.HasPending()) return;
    // The editor went away while the game runs: the game ends as if its window were closed.
    std::optional<json> none = queue_.TryTake();
    if (!none && engine_ != nullptr && !ending_) {
        ending_ = true;
        engine_->platform.PostMessage(engine_->shell.mainWindow, platform::WM_CLOSE, 0, 0);
    }
}

// Stops the script for at most one reason per call, and the order of the tests sets which one is
// told: entry, pause, a changed variable, a finished step, then breakpoints. Each way out goes
// through SettleAfterStep, which decides whether the following steps need the session at all.
void DebugSession::BeforeStep(Engine& engine) {
    const uint16_t pos = engine.script.scriptPos;
    if (queue_.HasPending()) DrainRequests();
    if (firstStep_) {
        firstStep_ = false;
        // Watches set before the run hold 0. Taking the real values here keeps the script's
        // starting state from being reported as a change.
        for (Watch& w : watches_) w.last = engine.script.vars[static_cast<std::size_t>(w.variable)];
        if (stopOnEntry_) {
            Stop("entry", "", {});
            return SettleAfterStep();
        }
        // Otherwise the first command is come to like any other: a breakpoint may stand on it.
    }
    // A stop now would hold up the close message already posted, so pauses, watches and
    // breakpoints are passed over.
    if (ending_) return SettleAfterStep();
    if (pauseRequested_) {
        pauseRequested_ = false;
        Stop("pause", "", {});
        return SettleAfterStep();
    }
    for (Watch& w : watches_) {
        const int16_t now = engine.script.vars[static_cast<std::size_t>(w.variable)];
        if (now == w.last) continue;
        const int16_t before = w.last;
        // Stored before Hit is asked, so a change that its condition or hit count turns down is
        // not seen again on the next step.
        w.last = now;
        std::string error;
        if (!Hit(w.condition, w.hit, w.hits, error)) continue;
        std::string what = "V[" + std::to_string(w.variable) + "] changed from " + std::to_string(before) +
                           " to " + std::to_string(now);
        if (!error.empty()) what += " (the condition cannot be read: " + error + ")";
        // Requests handled in Stop may replace watches_, so the loop is left at once and w is not
        // touched again. If a second watched variable changed too, its watch still has the old
        // last value and is looked at on a later step.
        Stop("data breakpoint", what, {w.id});
        return SettleAfterStep();
    }
    if (!arrived()) return SettleAfterStep();
    const int depth = engine.script.callDepth;
    // For a step begun at depth 2, kIn stops at any depth, kOver passes over depth 3 and stops at
    // 2 or less, and kOut waits for 1 or less. A step that ends on a breakpoint returns here, so
    // that breakpoint's hits is not raised.
    if ((stepMode_ == StepMode::kIn) || (stepMode_ == StepMode::kOver && depth <= stepDepth_) ||
        (stepMode_ == StepMode::kOut && depth < stepDepth_)) {
        Stop("step", "", {});
        return SettleAfterStep();
    }
    if (armed_[pos & 0x7FFF] != 0) {
        std::vector<int> ids;
        std::string errors;
        // Each entry is considered even after another has fired, because Hit also does the
        // counting. An id is added once, though several entries can share it.
        auto consider = [&](Breakpoint& bp) {
            if (!BreakpointMatches(bp, pos)) return;
            std::string error;
            if (Hit(bp.condition, bp.hit, bp.hits, error)) {
                if (std::find(ids.begin(), ids.end(), bp.id) == ids.end()) ids.push_back(bp.id);
                if (!error.empty()) errors += "the condition '" + bp.condition + "' cannot be read: " + error;
            }
        };
        for (auto& [path, list] : sourceBreakpoints_) {
            for (Breakpoint& bp : list) consider(bp);
        }
        for (Breakpoint& bp : instructionBreakpoints_) consider(bp);
        if (!ids.empty()) Stop("breakpoint", errors, ids);
    }
    SettleAfterStep();
}

// Tells the editor, then holds the script here and handles requests one by one until Resume or
// EndGame clears stopped_. A step under way is dropped, so a breakpoint inside a called routine
// cancels the step over that call. Breakpoints and watches may change meanwhile, so a caller must
// not use references into their lists afterwards.
void DebugSession::Stop(const std::string& reason, const std::string& description,
                        const std::vector<int>& ids) {
    stepMode_ = StepMode::kNone;
    stopped_ = true;
    json body = {{"reason", reason}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
    if (!description.empty()) body["description"] = description;
    if (!ids.empty()) body["hitBreakpointIds"] = ids;
    Event("stopped", body);
    while (stopped_) {
        std::optional<json> message = queue_.Wait();
        if (!message) {
            // The editor went away: the game ends as if its window were closed.
            stopped_ = false;
            ending_ = true;
            engine_->platform.PostMessage(engine_->shell.mainWindow, platform::WM_CLOSE, 0, 0);
            break;
        }
        Handle(*message);
    }
    // Time stood still while the script was stopped.
    engine_->shell.tickReference = engine_->platform.GetTickCount();
}

// Only sets the state: Stop's loop ends once this handler returns, and BeforeStep later compares
// the script's call depth with the one kept here.
void DebugSession::Resume(const json& request, StepMode mode) {
    if (!stopped_) return Fail(request, "the script is running; pause it first");
    stepMode_ = mode;
    stepDepth_ = engine_->script.callDepth;
    // At depth 0 there is no caller to return to, and a depth below 0 would never come, so a step
    // out becomes a plain continue.
    if (mode == StepMode::kOut && stepDepth_ == 0) stepMode_ = StepMode::kNone;
    stopped_ = false;
    if (mode == StepMode::kNone) {
        Respond(request, {{"allThreadsContinued", true}});
    } else {
        Respond(request);
    }
}

// Serves both terminate and disconnect. The game is asked to close by a posted message, and
// clearing stopped_ lets a halted script go on so that the message can be reached. ending_ keeps a
// second request from posting it again.
void DebugSession::EndGame(const json& request, bool disconnect) {
    if (engine_ != nullptr) {
        if (!ending_) {
            ending_ = true;
            engine_->platform.PostMessage(engine_->shell.mainWindow, platform::WM_CLOSE, 0, 0);
        }
        stopped_ = false;
    }
    Respond(request);
    if (disconnect) disconnected_ = true;
    // With an engine attached the phase is left alone: Serve still has to see run return and send
    // exited and terminated, and then leaves because of disconnected_. Without one, kDone ends
    // whichever loop Serve is waiting in.
    if (disconnect && (engine_ == nullptr || phase_ == Phase::kStarting)) phase_ = Phase::kDone;
}

}  // namespace tavro::debug
