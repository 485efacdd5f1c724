#include "app/debug/debug_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/script/command_table.h"
#include "platform/host/ascii.h"
#include "platform/host/cp932.h"

namespace tavro::debug {

namespace {

using nlohmann::json;

constexpr int kThreadId = 1;
constexpr int kVariablesRef = 1;
constexpr int kSlotsRef = 2;
constexpr int kRegistersRef = 3;
constexpr int kTicksRef = 4;
constexpr int kTextRef = 5;
constexpr int kGroupRefBase = 100;
constexpr int kGroupSize = 100;
constexpr int kGroupCount = (kVariableCount + kGroupSize - 1) / kGroupSize;
constexpr uint16_t kBuffer1 = 0x4000;

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04X", value & 0xFFFF);
    return text;
}

std::string VariableValue(int16_t value) {
    return std::to_string(value) + " (" + Hex4(static_cast<uint16_t>(value)) + ")";
}

// Typed reads of request arguments: a field of the wrong type reads as missing.
const json* Field(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
std::optional<std::string> StringField(const json& object, const char* key) {
    const json* f = Field(object, key);
    if (f == nullptr || !f->is_string()) return std::nullopt;
    return f->get<std::string>();
}
std::optional<int64_t> IntField(const json& object, const char* key) {
    const json* f = Field(object, key);
    if (f == nullptr || !f->is_number_integer()) return std::nullopt;
    return f->get<int64_t>();
}
std::optional<bool> BoolField(const json& object, const char* key) {
    const json* f = Field(object, key);
    if (f == nullptr || !f->is_boolean()) return std::nullopt;
    return f->get<bool>();
}
const json& Arguments(const json& request) {
    static const json empty = json::object();
    const json* args = Field(request, "arguments");
    return args != nullptr && args->is_object() ? *args : empty;
}

std::optional<long> ParseInteger(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    text = text.substr(start);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0) return std::nullopt;
    return value;
}

// "V[12]" or "S[3]": the letter and the number; nullopt for anything else.
std::optional<std::pair<char, long>> Register(const std::string& name) {
    if (name.size() < 4 || name[1] != '[' || name.back() != ']') return std::nullopt;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter != 'V' && letter != 'S') return std::nullopt;
    auto n = ParseInteger(name.substr(2, name.size() - 3));
    if (!n) return std::nullopt;
    return std::make_pair(letter, *n);
}

std::optional<HitCondition> ParseHit(const std::string& text) {
    HitCondition hit;
    std::string rest = text;
    rest.erase(std::remove(rest.begin(), rest.end(), ' '), rest.end());
    if (rest.empty()) return hit;
    hit.op = HitCondition::Op::kEqual;
    if (rest.rfind(">=", 0) == 0) {
        hit.op = HitCondition::Op::kAtLeast;
        rest = rest.substr(2);
    } else if (rest.rfind("==", 0) == 0) {
        rest = rest.substr(2);
    } else if (rest.rfind(">", 0) == 0) {
        hit.op = HitCondition::Op::kAbove;
        rest = rest.substr(1);
    } else if (rest.rfind("%", 0) == 0) {
        hit.op = HitCondition::Op::kEvery;
        rest = rest.substr(1);
    }
    auto n = ParseInteger(rest);
    if (!n || *n < 0 || *n > 1000000000 || (hit.op == HitCondition::Op::kEvery && *n == 0))
        return std::nullopt;
    hit.count = static_cast<int>(*n);
    return hit;
}

}  // namespace

// ---- The queue ----------------------------------------------------------------------------------------

// The wake-up runs under the queue's lock, so that a session that goes away (and clears it under the
// same lock) is never called after.
void RequestQueue::Push(json message) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(message));
    pending_.store(true);
    ready_.notify_one();
    if (wake_) wake_();
}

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
    queue_.OnPush({});
}

void DebugSession::Attach(Engine* engine) {
    std::lock_guard<std::mutex> lock(attachMutex_);
    if (engine_ != nullptr && engine == nullptr) engine_->debugger.store(nullptr);
    engine_ = engine;
    if (engine != nullptr) {
        everyStep_.store(true);
        engine->debugger.store(this);
    }
}

void DebugSession::Wake() {
    everyStep_.store(true);
    std::lock_guard<std::mutex> lock(attachMutex_);
    if (engine_ != nullptr) engine_->debugger.store(this);
}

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
    while (phase_ == Phase::kStarting) {
        std::optional<json> message = queue_.Wait();
        if (!message) return;
        Handle(*message);
        if (launched_ && configured_ && phase_ == Phase::kStarting) phase_ = Phase::kRunning;
    }
    if (phase_ != Phase::kRunning) return;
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
        if (!running) {
            return Fail(message, phase_ == Phase::kStarting ? "the game is not running yet: send launch first"
                                                            : "the game has ended");
        }
        if (c == "pause") {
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
    Event("initialized");
}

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
            std::size_t colon = reference.rfind(':');
            if (colon != std::string::npos) {
                script = host::LowerAscii(reference.substr(0, colon));
                reference = reference.substr(colon + 1);
            }
            auto address = ParseInteger(reference);
            if (address) *address += IntField(b, "offset").value_or(0);
            std::optional<HitCondition> hit = ParseHit(StringField(b, "hitCondition").value_or(""));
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

void DebugSession::SetDataBreakpoints(const json& request) {
    watches_.clear();
    json result = json::array();
    const json* wanted = Field(Arguments(request), "breakpoints");
    if (wanted != nullptr && wanted->is_array()) {
        for (const json& b : *wanted) {
            int id = nextBreakpointId_++;
            auto reg = Register(StringField(b, "dataId").value_or(""));
            std::optional<HitCondition> hit = ParseHit(StringField(b, "hitCondition").value_or(""));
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

bool DebugSession::BreakpointMatches(const Breakpoint& bp, uint16_t pos) const {
    return bp.address == pos && (bp.script.empty() || bp.script == ScriptAt(pos));
}

bool DebugSession::Hit(const std::string& condition, const HitCondition& hit, int& hits, std::string& error) {
    if (!condition.empty()) {
        std::optional<std::string> value = EvaluateText(condition, error);
        if (!value) return true;  // a condition that cannot be read stops, and says why
        if (*value == "false" || *value == "0" || value->rfind("0 (", 0) == 0) return false;
    }
    ++hits;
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

void DebugSession::BeforeStep(Engine& engine) {
    const uint16_t pos = engine.script.scriptPos;
    if (queue_.HasPending()) DrainRequests();
    if (firstStep_) {
        firstStep_ = false;
        for (Watch& w : watches_) w.last = engine.script.vars[static_cast<std::size_t>(w.variable)];
        if (stopOnEntry_) {
            Stop("entry", "", {});
            return SettleAfterStep();
        }
        // Otherwise the first command is come to like any other: a breakpoint may stand on it.
    }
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
        w.last = now;
        std::string error;
        if (!Hit(w.condition, w.hit, w.hits, error)) continue;
        std::string what = "V[" + std::to_string(w.variable) + "] changed from " + std::to_string(before) +
                           " to " + std::to_string(now);
        if (!error.empty()) what += " (the condition cannot be read: " + error + ")";
        Stop("data breakpoint", what, {w.id});
        return SettleAfterStep();
    }
    if (!arrived()) return SettleAfterStep();
    const int depth = engine.script.callDepth;
    if ((stepMode_ == StepMode::kIn) || (stepMode_ == StepMode::kOver && depth <= stepDepth_) ||
        (stepMode_ == StepMode::kOut && depth < stepDepth_)) {
        Stop("step", "", {});
        return SettleAfterStep();
    }
    if (armed_[pos & 0x7FFF] != 0) {
        std::vector<int> ids;
        std::string errors;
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

void DebugSession::Resume(const json& request, StepMode mode) {
    if (!stopped_) return Fail(request, "the script is running; pause it first");
    stepMode_ = mode;
    stepDepth_ = engine_->script.callDepth;
    if (mode == StepMode::kOut && stepDepth_ == 0) stepMode_ = StepMode::kNone;
    stopped_ = false;
    if (mode == StepMode::kNone) {
        Respond(request, {{"allThreadsContinued", true}});
    } else {
        Respond(request);
    }
}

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
    if (disconnect && (engine_ == nullptr || phase_ == Phase::kStarting)) phase_ = Phase::kDone;
}

// ---- What the editor shows ------------------------------------------------------------------------------

std::string DebugSession::ScriptAt(uint16_t address) const {
    if (engine_ == nullptr) return "";
    return host::LowerAscii(engine_->script.bufferScripts[address >= kBuffer1 ? 1 : 0]);
}

const SourceMap* DebugSession::MapAt(uint16_t address) const {
    auto it = maps_.find(ScriptAt(address));
    return it == maps_.end() ? nullptr : &it->second;
}

json DebugSession::Frame(int id, uint16_t address) const {
    const std::string script = ScriptAt(address);
    json frame = {{"id", id}, {"line", 0}, {"column", 0}, {"instructionPointerReference", Hex4(address)}};
    const SourceMap* map = MapAt(address);
    std::string label = map != nullptr ? map->LabelOf(address) : "";
    frame["name"] = (label.empty() ? Hex4(address) : label) + " (" + script + ")";
    if (map != nullptr) {
        if (const SourcePlace* place = map->At(address)) {
            const std::filesystem::path& file = map->files[static_cast<std::size_t>(place->file)];
            frame["source"] = {{"name", file.filename().string()}, {"path", file.string()}};
            frame["line"] = place->line;
            frame["column"] = 1;
        }
    }
    if (!frame.contains("source")) frame["presentationHint"] = "subtle";
    return frame;
}

void DebugSession::StackTrace(const json& request) {
    const ScriptState& s = engine_->script;
    json frames = json::array();
    frames.push_back(Frame(0, s.scriptPos));
    for (int i = std::min<int>(s.callDepth, kCallDepth); i-- > 0;) {
        // The return position follows the Call, which takes two words.
        frames.push_back(Frame(static_cast<int>(frames.size()),
                               static_cast<uint16_t>(s.callStack[static_cast<std::size_t>(i)] - 4)));
    }
    Respond(request, {{"stackFrames", frames}, {"totalFrames", frames.size()}});
}

void DebugSession::Scopes(const json& request) {
    Respond(
        request,
        {{"scopes",
          json::array({
              {{"name", "Variables"},
               {"variablesReference", kVariablesRef},
               {"namedVariables", kGroupCount},
               {"expensive", false}},
              {{"name", "String slots"},
               {"variablesReference", kSlotsRef},
               {"namedVariables", kSlotCount},
               {"expensive", false}},
              {{"name", "Compare and calls"}, {"variablesReference", kRegistersRef}, {"expensive", false}},
              {{"name", "Timers and ticks"}, {"variablesReference", kTicksRef}, {"expensive", false}},
              {{"name", "Text writer"}, {"variablesReference", kTextRef}, {"expensive", false}},
          })}});
}

void DebugSession::Variables(const json& request) {
    const int64_t ref = IntField(Arguments(request), "variablesReference").value_or(-1);
    const Engine& e = *engine_;
    json list = json::array();
    auto add = [&](const std::string& name, const std::string& value, const std::string& evaluateName = "",
                   int children = 0) {
        json v = {{"name", name}, {"value", value}, {"variablesReference", children}};
        if (!evaluateName.empty()) v["evaluateName"] = evaluateName;
        list.push_back(v);
    };
    if (ref == kVariablesRef) {
        for (int g = 0; g < kGroupCount; ++g) {
            int last = std::min(kVariableCount, (g + 1) * kGroupSize) - 1;
            add("V[" + std::to_string(g * kGroupSize) + "…" + std::to_string(last) + "]", "", "",
                kGroupRefBase + g);
        }
    } else if (ref >= kGroupRefBase && ref < kGroupRefBase + kGroupCount) {
        int first = static_cast<int>(ref - kGroupRefBase) * kGroupSize;
        for (int n = first; n < std::min(kVariableCount, first + kGroupSize); ++n) {
            std::string name = "V[" + std::to_string(n) + "]";
            add(name, VariableValue(e.script.vars[static_cast<std::size_t>(n)]), name);
        }
    } else if (ref == kSlotsRef) {
        for (int n = 0; n < kSlotCount; ++n) {
            std::string name = "S[" + std::to_string(n) + "]";
            std::string unused;
            std::optional<std::string> value = EvaluateText(name, unused);
            add(name, value.value_or(""), name);
        }
    } else if (ref == kRegistersRef) {
        add("ScriptPos", Hex4(e.script.scriptPos) + " in " + ScriptAt(e.script.scriptPos), "ScriptPos");
        add("CompareResult", VariableValue(e.script.compareResult), "CompareResult");
        add("Call depth", std::to_string(e.script.callDepth));
        for (int i = 0; i < std::min<int>(e.script.callDepth, kCallDepth); ++i)
            add("Return " + std::to_string(i), Hex4(e.script.callStack[static_cast<std::size_t>(i)]));
        add("Buffer 0", e.script.bufferScripts[0]);
        add("Buffer 1", e.script.bufferScripts[1]);
    } else if (ref == kTicksRef) {
        const TickCounters& t = e.shell.ticks;
        add("EffectTicks", std::to_string(t.effectTicks));
        add("TextTicks", std::to_string(t.textTicks));
        add("WaitTicks", std::to_string(t.waitTicks));
        add("MarkerTicks", std::to_string(t.markerTicks));
        add("TimerTicks", std::to_string(t.timerTicks));
        add("FadeTicks", std::to_string(t.fadeTicks));
    } else if (ref == kTextRef) {
        const TextState& t = e.text;
        add("text position", Hex4(t.textPosition));
        add("current window", std::to_string(t.currentWindow));
        add("log window", std::to_string(t.logWindow));
        add("text phase", std::to_string(e.script.textPhase));
        add("text speed", std::to_string(t.textSpeed));
        add("fast-text permission", std::to_string(t.fastTextPermission));
        add("wait style", std::to_string(t.waitStyle));
        add("wrap flag", std::to_string(t.wrapFlag));
        add("hanging indent", std::to_string(t.hangingIndent));
        add("text colour", std::to_string(t.textColour));
        add("cursor", std::to_string(t.cursorX) + ", " + std::to_string(t.cursorY));
    } else {
        return Fail(request, "there are no variables under the reference " + std::to_string(ref));
    }
    Respond(request, {{"variables", list}});
}

void DebugSession::SetVariable(const json& request) {
    const json& args = Arguments(request);
    const int64_t ref = IntField(args, "variablesReference").value_or(-1);
    const std::string name = StringField(args, "name").value_or("");
    const std::string value = StringField(args, "value").value_or("");
    Engine& e = *engine_;
    auto reg = Register(name);
    if (reg && reg->first == 'V' && ref >= kGroupRefBase && ref < kGroupRefBase + kGroupCount) {
        if (reg->second < 0 || reg->second >= kVariableCount)
            return Fail(request, name + " is not a variable: they are V[0]…V[1031]");
        auto number = ParseInteger(value);
        if (!number || *number < -32768 || *number > 65535)
            return Fail(request, "a variable takes a number from -32768 to 65535, not '" + value + "'");
        int16_t v = static_cast<int16_t>(static_cast<uint16_t>(*number));
        e.script.vars[static_cast<std::size_t>(reg->second)] = v;
        for (Watch& w : watches_) {
            if (w.variable == reg->second) w.last = v;  // the player's change is not the script's
        }
        return Respond(request, {{"value", VariableValue(v)}});
    }
    if (reg && reg->first == 'S' && ref == kSlotsRef) {
        if (reg->second < 0 || reg->second >= kSlotCount)
            return Fail(request, name + " is not a slot: they are S[0]…S[49]");
        std::string text = value;
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        std::optional<std::string> bytes = host::Utf8ToCp932(text);
        if (!bytes) return Fail(request, "the text has a character that Shift-JIS cannot hold");
        if (bytes->size() >= static_cast<std::size_t>(kSlotSize))
            return Fail(request, "a slot holds " + std::to_string(kSlotSize - 1) + " bytes; the text has " +
                                     std::to_string(bytes->size()));
        uint8_t* slot = e.blocks.workBlock.data() + kStringSlotsOffset +
                        static_cast<std::size_t>(kSlotSize * reg->second);
        std::memset(slot, 0, kSlotSize);
        std::memcpy(slot, bytes->data(), bytes->size());
        return Respond(request, {{"value", "\"" + text + "\""}});
    }
    if (ref == kRegistersRef && name == "CompareResult") {
        auto number = ParseInteger(value);
        if (!number || *number < -32768 || *number > 65535)
            return Fail(request, "CompareResult takes a number from -32768 to 65535");
        e.script.compareResult = static_cast<int16_t>(static_cast<uint16_t>(*number));
        return Respond(request, {{"value", VariableValue(e.script.compareResult)}});
    }
    if (ref == kTicksRef) {
        TickCounters& t = e.shell.ticks;
        int16_t* counter = name == "EffectTicks"   ? &t.effectTicks
                           : name == "TextTicks"   ? &t.textTicks
                           : name == "WaitTicks"   ? &t.waitTicks
                           : name == "MarkerTicks" ? &t.markerTicks
                           : name == "TimerTicks"  ? &t.timerTicks
                           : name == "FadeTicks"   ? &t.fadeTicks
                                                   : nullptr;
        auto number = ParseInteger(value);
        if (counter != nullptr && number && *number >= -32768 && *number <= 65535) {
            *counter = static_cast<int16_t>(static_cast<uint16_t>(*number));
            return Respond(request, {{"value", std::to_string(*counter)}});
        }
    }
    Fail(request, "'" + name + "' cannot be set here");
}

// Terms: V[n], S[n], a number, a "text", CompareResult, ScriptPos; an expression is a term, or two with
// ==, !=, <, <=, > or >= between them.
std::optional<std::string> DebugSession::EvaluateText(const std::string& expression,
                                                      std::string& error) const {
    struct Value {
        bool text = false;
        long number = 0;
        std::string string;
    };
    auto term = [&](std::string t) -> std::optional<Value> {
        while (!t.empty() && t.back() == ' ') t.pop_back();
        while (!t.empty() && t.front() == ' ') t.erase(0, 1);
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
            return Value{true, 0, t.substr(1, t.size() - 2)};
        if (t == "CompareResult") {
            if (engine_ == nullptr) return Value{};
            return Value{false, engine_->script.compareResult, ""};
        }
        if (t == "ScriptPos") {
            if (engine_ == nullptr) return Value{};
            return Value{false, engine_->script.scriptPos, ""};
        }
        if (auto reg = Register(t)) {
            if (reg->first == 'V') {
                if (reg->second < 0 || reg->second >= kVariableCount) {
                    error = t + " is not a variable: they are V[0]…V[1031]";
                    return std::nullopt;
                }
                if (engine_ == nullptr) return Value{};
                return Value{false, engine_->script.vars[static_cast<std::size_t>(reg->second)], ""};
            }
            if (reg->second < 0 || reg->second >= kSlotCount) {
                error = t + " is not a string slot: they are S[0]…S[49]";
                return std::nullopt;
            }
            if (engine_ == nullptr ||
                engine_->blocks.workBlock.size() < kStringSlotsOffset + kSlotSize * kSlotCount)
                return Value{true, 0, ""};
            const char* slot = reinterpret_cast<const char*>(engine_->blocks.workBlock.data()) +
                               kStringSlotsOffset + kSlotSize * reg->second;
            return Value{true, 0, host::Cp932ToUtf8(std::string(slot, strnlen(slot, kSlotSize)))};
        }
        if (auto n = ParseInteger(t)) return Value{false, *n, ""};
        error = "'" + t + "' is not V[n], S[n], a number, a \"text\", CompareResult or ScriptPos";
        return std::nullopt;
    };
    static const char* const kOps[] = {"==", "!=", "<=", ">=", "<", ">"};
    std::size_t at = std::string::npos;
    std::string op;
    bool inString = false;
    for (std::size_t i = 0; i < expression.size() && at == std::string::npos; ++i) {
        if (expression[i] == '"') inString = !inString;
        if (inString) continue;
        for (const char* o : kOps) {
            if (expression.compare(i, std::strlen(o), o) == 0) {
                at = i;
                op = o;
                break;
            }
        }
    }
    if (at == std::string::npos) {
        auto v = term(expression);
        if (!v) return std::nullopt;
        if (v->text) return "\"" + v->string + "\"";
        if (expression.find('[') != std::string::npos || expression.find("Compare") != std::string::npos)
            return VariableValue(static_cast<int16_t>(v->number));
        return std::to_string(v->number);
    }
    auto left = term(expression.substr(0, at));
    if (!left) return std::nullopt;
    auto right = term(expression.substr(at + op.size()));
    if (!right) return std::nullopt;
    if (left->text != right->text) {
        error = "a text compares only with a text";
        return std::nullopt;
    }
    int c = left->text ? left->string.compare(right->string)
                       : (left->number < right->number ? -1 : left->number > right->number);
    bool result = op == "=="   ? c == 0
                  : op == "!=" ? c != 0
                  : op == "<"  ? c < 0
                  : op == "<=" ? c <= 0
                  : op == ">"  ? c > 0
                               : c >= 0;
    return std::string(result ? "true" : "false");
}

void DebugSession::Evaluate(const json& request) {
    std::string expression = StringField(Arguments(request), "expression").value_or("");
    std::string error;
    std::optional<std::string> value = EvaluateText(expression, error);
    if (!value) return Fail(request, "cannot evaluate '" + expression + "': " + error);
    Respond(request, {{"result", *value}, {"variablesReference", 0}});
}

std::string DebugSession::InstructionText(uint16_t address, int& length) const {
    const std::vector<uint8_t>& work = engine_->blocks.workBlock;
    auto word = [&](std::size_t at) -> uint16_t {
        return at + 1 < kScriptAreaSize ? static_cast<uint16_t>(work[at] | work[at + 1] << 8) : 0;
    };
    const uint16_t code = word(address);
    const CommandInfo* info = code <= 0xFF ? FindCommand(static_cast<uint8_t>(code)) : nullptr;
    if (info == nullptr || address + 2u * info->length > kScriptAreaSize) {
        length = 2;
        return ".word " + Hex4(code);
    }
    length = 2 * info->length;
    std::string text(info->name);
    for (int i = 0; i + 1 < info->length; ++i) {
        const uint16_t v = word(address + 2u + 2u * static_cast<unsigned>(i));
        text += i == 0 ? " " : ", ";
        switch (info->operands[static_cast<std::size_t>(i)]) {
            case OperandKind::kVariable:
                text += "V[" + std::to_string(v) + "]";
                break;
            case OperandKind::kSlot:
                text += "S[" + std::to_string(v) + "]";
                break;
            case OperandKind::kOffset:
            case OperandKind::kText:
                text += Hex4(v);
                break;
            case OperandKind::kName:
                text += Hex4(static_cast<uint16_t>(v + 1));
                break;
            default:
                text += std::to_string(static_cast<int16_t>(v));
                break;
        }
    }
    return text;
}

void DebugSession::Disassemble(const json& request) {
    const json& args = Arguments(request);
    auto base = ParseInteger(StringField(args, "memoryReference").value_or(""));
    if (!base) return Fail(request, "a memory reference is a script-area offset such as 0x0120");
    long start = *base + IntField(args, "offset").value_or(0);
    const int64_t skip = IntField(args, "instructionOffset").value_or(0);
    const int64_t count = IntField(args, "instructionCount").value_or(0);
    if (count < 0 || count > 10000 || skip < -10000 || skip > 10000)
        return Fail(request, "instructionCount is 0 to 10000, and instructionOffset within 10000 of it");
    if (start < 0 || start >= static_cast<long>(kScriptAreaSize))
        return Fail(request, "the memory reference lies outside the script area 0x0000-0x7FFF");
    // Commands are found from the start of the buffer, so that those before the reference are whole.
    std::vector<std::pair<uint16_t, std::string>> decoded;
    const long bufferStart = start >= kBuffer1 ? kBuffer1 : 0;
    const long bufferEnd = bufferStart + kBuffer1;
    std::size_t at = 0;
    for (long a = bufferStart; a < bufferEnd;) {
        int length = 2;
        std::string text = InstructionText(static_cast<uint16_t>(a), length);
        if (a <= start) at = decoded.size();
        decoded.push_back({static_cast<uint16_t>(a), std::move(text)});
        a += length;
    }
    json instructions = json::array();
    for (int64_t i = 0; i < count; ++i) {
        const int64_t index = static_cast<int64_t>(at) + skip + i;
        if (index < 0 || index >= static_cast<int64_t>(decoded.size())) {
            instructions.push_back(
                {{"address", "0x0000"}, {"instruction", ""}, {"presentationHint", "invalid"}});
            continue;
        }
        const auto& [address, text] = decoded[static_cast<std::size_t>(index)];
        json instruction = {{"address", Hex4(address)}, {"instruction", text}};
        if (const SourceMap* map = MapAt(address)) {
            std::string label = map->LabelOf(address);
            if (!label.empty() && label.find('+') == std::string::npos) instruction["symbol"] = label;
            if (const SourcePlace* place = map->At(address)) {
                const std::filesystem::path& file = map->files[static_cast<std::size_t>(place->file)];
                instruction["location"] = {{"name", file.filename().string()}, {"path", file.string()}};
                instruction["line"] = place->line;
            }
        }
        instructions.push_back(instruction);
    }
    Respond(request, {{"instructions", instructions}});
}

}  // namespace tavro::debug
