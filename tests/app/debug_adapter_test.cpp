// tavro --debug-adapter driven by a small client, as an editor drives it: the demo launched headless,
// breakpoints on source lines, the call chain, variables read and set, steps, a data breakpoint, the end.
// The lines are found in the demo's sources by their text, so the test follows changes to the story.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/debug/dap_reader.h"
#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The engine and the built demo come from the build directory, while breakpoints name the demo's
// sources in the source directory.
const fs::path kEngine = fs::path(TAVRO_BINARY_DIR) / "tavro";
const fs::path kGame = fs::path(TAVRO_BINARY_DIR) / "games" / "demo";
const fs::path kSource = fs::path(TAVRO_SOURCE_DIR) / "games" / "demo";

// The first line of a demo source that holds `text`; 0 when none does.
int LineWith(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Lines count from 1, as the client announces with linesStartAt1, which leaves 0 free to
        // mean not found.
        ++number;
        if (line.find(text) != std::string::npos) return number;
    }
    return 0;
}

// The adapter as a child process, spoken to through its standard input and output, or through its port.
class Adapter {
  public:
    // Starts the engine with its three standard streams on pipes. With `port`, the protocol then
    // moves to a TCP connection, and stderr stays on its pipe.
    explicit Adapter(bool port) {
        int in[2];
        int out[2];
        int err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            // The child must drop its spare pipe ends: holding the write end of its own input
            // would keep it from ever seeing that input end.
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            if (port) {
                // Port 0 leaves the choice to the system, so parallel test runs do not collide;
                // the real port is read from stderr below.
                execl(kEngine.c_str(), "tavro", "--debug-adapter-port", "0", static_cast<char*>(nullptr));
            } else {
                execl(kEngine.c_str(), "tavro", "--debug-adapter", static_cast<char*>(nullptr));
            }
            // Reached only when execl fails. _exit leaves out the exit handlers and buffered
            // output the child inherited from the test program.
            _exit(127);
        }
        // The parent closes the child's ends, so that a read reports the end of the stream once
        // the child has gone.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        write_ = in[1];
        read_ = out[0];
        err_ = err[0];
        if (port) {
            // "tavro: debug adapter listening on 127.0.0.1:PORT" comes first on stderr.
            std::string line;
            char c;
            // Reading byte by byte stops exactly after the first line. A timeout or the end of the
            // stream also ends the loop, and the search below then decides whether a port was
            // seen.
            while (line.find('\n') == std::string::npos && WaitReadable(err_) && ::read(err_, &c, 1) == 1)
                line += c;
            std::smatch m;
            if (!std::regex_search(line, m, std::regex("127\\.0\\.0\\.1:(\\d+)"))) return;
            int socket = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(std::stoi(m[1])));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
            // The pipes served only until the connection stood; from here one socket carries both
            // directions.
            close(write_);
            close(read_);
            write_ = socket;
            read_ = socket;
        }
    }
    ~Adapter() {
        // A child already collected by Wait must not be signalled, since the system may have given
        // its process id to another process.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {write_, read_, err_}) {
            if (fd >= 0) close(fd);
        }
    }

    // Returns the request's number, counted from 1, which Response needs to find the matching
    // answer.
    int Send(const std::string& command, json arguments = json::object()) {
        json request = {{"seq", ++seq_}, {"type", "request"}, {"command", command}, {"arguments", arguments}};
        SendRaw(debug::FrameMessage(request));
        return seq_;
    }
    // Sends bytes without framing them, which lets a test send a malformed message.
    void SendRaw(const std::string& bytes) {
        EXPECT_EQ(::write(write_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The next message; null after 60 s of nothing or the end of the stream.
    json Next() {
        for (;;) {
            // The reader is asked before the stream, because one read may have brought several
            // messages; waiting first could block on data already here.
            debug::DapMessageReader::Result result = reader_.Next();
            if (result.status == debug::DapMessageReader::Status::kMessage) {
                seen_.push_back(result.message);
                return result.message;
            }
            // A frame the reader refuses also gives null, so the helpers below report a failure
            // instead of reading on.
            if (result.status != debug::DapMessageReader::Status::kNeedMore) return nullptr;
            if (!WaitReadable(read_)) return nullptr;
            char chunk[4096];
            ssize_t n = ::read(read_, chunk, sizeof(chunk));
            if (n <= 0) return nullptr;
            reader_.Feed(std::string_view(chunk, static_cast<std::size_t>(n)));
        }
    }
    // The response to request `seq`, skipping what comes before it.
    json Response(int seq) {
        // Messages passed over here are not offered again. A test must therefore ask for events
        // and responses in the order they arrive: an event sent before the awaited response is
        // lost to a later Event call.
        for (json m = Next(); !m.is_null(); m = Next()) {
            if (m.value("type", "") == "response" && m.value("request_seq", 0) == seq) return m;
        }
        // The failure is recorded without ending the test, and the empty object lets the caller's
        // `value` lookups fall back to their defaults.
        ADD_FAILURE() << "no response to request " << seq;
        return json::object();
    }
    // Waits for the named event under the same rule as Response: whatever comes before it is
    // dropped.
    json Event(const std::string& name) {
        for (json m = Next(); !m.is_null(); m = Next()) {
            if (m.value("type", "") == "event" && m.value("event", "") == name) return m;
        }
        ADD_FAILURE() << "no " << name << " event";
        return json::object();
    }
    json Request(const std::string& command, json arguments = json::object()) {
        json response = Response(Send(command, std::move(arguments)));
        return response;
    }
    int Wait() {
        int status = 0;
        // Polls 600 times at 50 ms, about 30 s, so a hanging engine cannot hang the test. The
        // result is -1 on a timeout or a death by signal; after a timeout the destructor still
        // kills the child.
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50000);
        }
        return -1;
    }

  private:
    static bool WaitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        // A hang-up also counts as readable; the read that follows then returns 0 and ends the
        // stream.
        return poll(&p, 1, 60000) == 1;
    }

    // A value of -1 marks a process or descriptor that was never opened, which the destructor
    // passes over.
    pid_t pid_ = -1;
    bool reaped_ = false;
    int write_ = -1;
    int read_ = -1;
    int err_ = -1;
    int seq_ = 0;
    debug::DapMessageReader reader_;
    std::vector<json> seen_;
};

// A copy of the built demo with its source maps, and a Windows directory for the English edition.
struct DemoCopy {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialized in the order of their declaration.
    TempDir temp;
    fs::path game = temp / "game";
    fs::path windir = temp / "win";
    DemoCopy() {
        fs::create_directories(game / "save");
        fs::create_directories(game / "shots");
        fs::create_directories(windir);
        for (const auto& entry : fs::directory_iterator(kGame)) {
            const std::string name = entry.path().filename().string();
            // Only these files are copied, so a run starts with empty save and shots directories
            // whatever the build directory has gathered.
            if (name.starts_with("LIB0.") || name.ends_with(".srcmap") || name.ends_with(".wav") ||
                name.ends_with(".mid"))
                fs::copy_file(entry.path(), game / name);
        }
        fs::copy_file(kGame / "win-VELE" / "VELE.INI", windir / "VELE.INI");
    }
    // The launch arguments: a headless run whose clicks come from the demo's input timeline, so no
    // player is needed.
    json Launch(bool stopOnEntry = false) const {
        return {{"gameDir", game.string()},
                {"windir", windir.string()},
                {"headless", true},
                {"input", (kSource / "demo.input").string()},
                {"stopOnEntry", stopOnEntry}};
    }
};

std::string TopFile(const json& stack) {
    // Only the file name is compared, not the directory the adapter reports.
    return fs::path(stack["body"]["stackFrames"][0]["source"].value("path", "")).filename().string();
}
int TopLine(const json& stack) {
    // Falls back to 0, which equals no line found by LineWith.
    return stack["body"]["stackFrames"][0].value("line", 0);
}

// One session from launch to exit. Each part starts where the previous one stopped the demo, so
// the order of the steps matters.
TEST(DebugAdapter, DebugsTheDemoFromBreakpointToItsEnd) {
    ASSERT_TRUE(fs::exists(kGame / "story_e.dsd.srcmap")) << "the demo game is not built (target demo_game)";
    const fs::path story = kSource / "story.src";
    // The leading spaces are part of the searched text, so a mention without that indentation does
    // not match.
    const int callShake = LineWith(story, "    Call shake");
    const int callTremble = LineWith(story, "    Call tremble");
    const int sceneOne = LineWith(story, "SetVarImm V[kScene], 1");
    const int shakeFirst = LineWith(kSource / "lib.src", "SetVarImm V[kShakeX], 0");
    const int title = LineWith(story, "ShowText 1, tTitle");
    // Zero means a text was not found. The two calls must stand on neighbouring lines, because
    // stepping out of the first is expected to stop on the second.
    ASSERT_TRUE(callShake && callTremble == callShake + 1 && sceneOne && shakeFirst && title);

    DemoCopy demo;
    Adapter dap(false);
    json init = dap.Request("initialize", {{"adapterID", "tavro"}, {"linesStartAt1", true}});
    ASSERT_TRUE(init.value("success", false));
    EXPECT_TRUE(init["body"].value("supportsDataBreakpoints", false));
    dap.Event("initialized");
    ASSERT_TRUE(dap.Request("launch", demo.Launch()).value("success", false));
    // The English edition's language is 1: the title's breakpoint, on a condition that is false, holds.
    json bps = dap.Request(
        "setBreakpoints", {{"source", {{"path", story.string()}}},
                           {"breakpoints", json::array({{{"line", callShake}},
                                                        {{"line", title}, {"condition", "V[1029] == 0"}}})}});
    ASSERT_TRUE(bps["body"]["breakpoints"][0].value("verified", false)) << bps.dump();
    EXPECT_EQ(bps["body"]["breakpoints"][0].value("line", 0), callShake);
    EXPECT_TRUE(bps["body"]["breakpoints"][1].value("verified", false)) << bps.dump();
    // Reference 100 + n stands for the group that starts at V[n * 100], so 101 covers V[100] to
    // V[199] and with it V[111].
    json info = dap.Request("dataBreakpointInfo", {{"variablesReference", 100 + 1}, {"name", "V[111]"}});
    ASSERT_EQ(info["body"].value("dataId", ""), "V[111]") << info.dump();
    json data = dap.Request("setDataBreakpoints", {{"breakpoints", json::array({{{"dataId", "V[111]"}}})}});
    ASSERT_TRUE(data["body"]["breakpoints"][0].value("verified", false));
    // Sent after all breakpoints are set, so that the run begins with them in place.
    dap.Request("configurationDone");

    // The data breakpoint: the title sets the scene number.
    json stopped = dap.Event("stopped");
    EXPECT_EQ(stopped["body"].value("reason", ""), "data breakpoint");
    EXPECT_EQ(stopped["body"].value("description", ""), "V[111] changed from 0 to 1");
    json stack = dap.Request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(TopFile(stack), "story.src");
    EXPECT_GT(TopLine(stack), sceneOne);
    EXPECT_LE(TopLine(stack), sceneOne + 3);
    // An empty list replaces the earlier one, so later changes of V[111] do not stop the run.
    dap.Request("setDataBreakpoints", {{"breakpoints", json::array()}});

    // The breakpoint on the source line, reached after the player's clicks.
    dap.Request("continue", {{"threadId", 1}});
    stopped = dap.Event("stopped");
    EXPECT_EQ(stopped["body"].value("reason", ""), "breakpoint");
    stack = dap.Request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(TopFile(stack), "story.src");
    EXPECT_EQ(TopLine(stack), callShake);
    EXPECT_EQ(stack["body"]["stackFrames"].size(), 1u);

    // Into the library in buffer 1: the call chain has the caller below.
    dap.Request("stepIn", {{"threadId", 1}});
    EXPECT_EQ(dap.Event("stopped")["body"].value("reason", ""), "step");
    stack = dap.Request("stackTrace", {{"threadId", 1}});
    ASSERT_EQ(stack["body"]["stackFrames"].size(), 2u) << stack.dump();
    EXPECT_EQ(TopFile(stack), "lib.src");
    EXPECT_EQ(TopLine(stack), shakeFirst);
    EXPECT_NE(stack["body"]["stackFrames"][0].value("name", "").find("shake"), std::string::npos);
    // The lower frame still shows the line of the call, not the one after it.
    EXPECT_EQ(stack["body"]["stackFrames"][1].value("line", 0), callShake);

    // Variables: read, set, read again; the scopes hold them in groups of 100.
    json scopes = dap.Request("scopes", {{"frameId", 0}});
    EXPECT_EQ(scopes["body"]["scopes"][0].value("name", ""), "Variables");
    json groups =
        dap.Request("variables", {{"variablesReference", scopes["body"]["scopes"][0]["variablesReference"]}});
    // The 1032 variables make ten full groups, V[0] to V[999], and an eleventh with the remaining
    // 32.
    EXPECT_EQ(groups["body"]["variables"].size(), 11u);
    EXPECT_EQ(groups["body"]["variables"][10].value("name", ""), "V[1000…1031]");
    json v = dap.Request("variables", {{"variablesReference", 103}});
    EXPECT_EQ(v["body"]["variables"][0].value("name", ""), "V[300]");
    json set = dap.Request("setVariable", {{"variablesReference", 103}, {"name", "V[300]"}, {"value", "-5"}});
    // Values are shown as signed 16-bit numbers with their bits: 65536 - 5 is 65531, or 0xFFFB.
    EXPECT_EQ(set["body"].value("value", ""), "-5 (0xFFFB)") << set.dump();
    EXPECT_EQ(dap.Request("evaluate", {{"expression", "V[300]"}})["body"].value("result", ""), "-5 (0xFFFB)");
    EXPECT_EQ(dap.Request("evaluate", {{"expression", "V[300] < 0"}})["body"].value("result", ""), "true");
    // Confirms the language value that made the title's condition false, so that breakpoint never
    // stopped the run.
    EXPECT_EQ(dap.Request("evaluate", {{"expression", "V[1029] == 1"}})["body"].value("result", ""), "true");

    // Out of the library, then over the next Call in one step.
    dap.Request("stepOut", {{"threadId", 1}});
    dap.Event("stopped");
    stack = dap.Request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(TopFile(stack), "story.src");
    EXPECT_EQ(TopLine(stack), callTremble);
    dap.Request("next", {{"threadId", 1}});
    EXPECT_EQ(dap.Event("stopped")["body"].value("reason", ""), "step");
    stack = dap.Request("stackTrace", {{"threadId", 1}});
    // Still a single frame and a later line: the called routine ran through without a stop inside
    // it.
    EXPECT_EQ(stack["body"]["stackFrames"].size(), 1u);
    EXPECT_GT(TopLine(stack), callTremble);

    // To the end.
    dap.Request("setBreakpoints", {{"source", {{"path", story.string()}}}, {"breakpoints", json::array()}});
    dap.Request("continue", {{"threadId", 1}});
    // The exited event has to be awaited before terminated, since waiting for the later one would
    // discard the earlier.
    json exited = dap.Event("exited");
    EXPECT_EQ(exited["body"].value("exitCode", -1), 0);
    dap.Event("terminated");
    EXPECT_TRUE(dap.Request("disconnect").value("success", false));
    EXPECT_EQ(dap.Wait(), 0);
}

// Requests out of order, malformed or out of range get error responses; the session goes on, here over
// the port on 127.0.0.1.
TEST(DebugAdapter, AnswersBadRequestsWithErrors) {
    DemoCopy demo;
    Adapter dap(true);
    json early = dap.Request("stackTrace", {{"threadId", 1}});
    EXPECT_FALSE(early.value("success", true));
    EXPECT_NE(early.value("message", "").find("send launch first"), std::string::npos) << early.dump();
    // The body really is 9 bytes long, so the framing holds and only its content is refused.
    // Without a readable request number there is nothing to respond to, and the complaint comes as
    // an output event.
    dap.SendRaw("Content-Length: 9\r\n\r\n{not json");
    EXPECT_NE(dap.Event("output")["body"].value("output", "").find("not JSON"), std::string::npos);
    ASSERT_TRUE(dap.Request("initialize").value("success", false));
    // A refused launch leaves the session unlaunched, which is why the proper launch further down
    // still succeeds.
    json bad = dap.Request("launch", {{"gameDir", (demo.temp / "nowhere").string()}});
    EXPECT_FALSE(bad.value("success", true));
    EXPECT_NE(bad.value("message", "").find("is not there"), std::string::npos);
    EXPECT_FALSE(dap.Request("launch", {{"gameDir", 12}}).value("success", true));
    // Stopping on entry holds the engine before the start script's first command, so the
    // disassembly below finds it at address 0.
    ASSERT_TRUE(dap.Request("launch", demo.Launch(true)).value("success", false));
    dap.Request("configurationDone");
    EXPECT_EQ(dap.Event("stopped")["body"].value("reason", ""), "entry");
    // The start script's first command, read from the script area as the engine holds it.
    json code = dap.Request("disassemble", {{"memoryReference", "0x0000"}, {"instructionCount", 2}});
    ASSERT_EQ(code["body"]["instructions"].size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(code["body"]["instructions"][0].value("instruction", "").rfind("ClearVars V[0], V[511]", 0), 0u)
        << code.dump();

    // `message` is a part of the expected error text; when empty, the request must succeed.
    struct Case {
        std::string command;
        json arguments;
        std::string message;
    };
    // The cases share one session and run in order. The first continue succeeds and sets the demo
    // running, and that is what makes the second one fail.
    const std::vector<Case> cases = {
        {"variables", {{"variablesReference", 99999}}, "no variables under the reference 99999"},
        {"setVariable", {{"variablesReference", 100}, {"name", "V[5000]"}, {"value", "1"}}, "V[0]…V[1031]"},
        {"setVariable", {{"variablesReference", 100}, {"name", "V[1]"}, {"value", "lots"}}, "takes a number"},
        {"evaluate", {{"expression", "S[77]"}}, "S[0]…S[49]"},
        {"evaluate", {{"expression", "V[1] == \"a\""}}, "a text compares only with a text"},
        {"disassemble", {{"memoryReference", "0x9000"}, {"instructionCount", 4}}, "outside the script area"},
        {"launch", demo.Launch(), "launched already"},
        {"frobnicate", json::object(), "does not know the request 'frobnicate'"},
        {"continue", {{"threadId", 1}}, ""},
        {"continue", {{"threadId", 1}}, "pause it first"},
    };
    for (const Case& c : cases) {
        json response = dap.Request(c.command, c.arguments);
        if (c.message.empty()) {
            EXPECT_TRUE(response.value("success", false)) << c.command;
            continue;
        }
        EXPECT_FALSE(response.value("success", true)) << c.command;
        EXPECT_NE(response.value("message", "").find(c.message), std::string::npos)
            << c.command << ": " << response.dump();
    }
    // The demo is running since the successful continue, so a pause is accepted now and brings its
    // own stopped event.
    EXPECT_TRUE(dap.Request("pause", {{"threadId", 1}}).value("success", false));
    EXPECT_EQ(dap.Event("stopped")["body"].value("reason", ""), "pause");
    // Disconnecting from a paused demo must still end the engine in good order, with an exited
    // event and exit code 0.
    EXPECT_TRUE(dap.Request("disconnect").value("success", false));
    dap.Event("exited");
    EXPECT_EQ(dap.Wait(), 0);
}

}  // namespace
}  // namespace tavro::test
