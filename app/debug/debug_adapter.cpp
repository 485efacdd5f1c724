#include "app/debug/debug_adapter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "app/debug/dap_reader.h"

namespace tavro::debug {

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the editor's messages into the queue until the stream ends or its framing is lost.
void ReadMessages(int fd, std::shared_ptr<RequestQueue> shared) {
    RequestQueue& queue = *shared;
    DapMessageReader reader;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reader.Feed(std::string_view(chunk, static_cast<std::size_t>(n)));
        for (;;) {
            DapMessageReader::Result result = reader.Next();
            if (result.status == DapMessageReader::Status::kNeedMore) break;
            if (result.status == DapMessageReader::Status::kMessage) {
                queue.Push(std::move(result.message));
                continue;
            }
            std::fprintf(stderr, "tavro: debug adapter: %s\n", result.error.c_str());
            queue.Push(nlohmann::json{{"_readerError", result.error}});
            if (result.status == DapMessageReader::Status::kBroken) {
                queue.Close();
                return;
            }
        }
    }
    queue.Close();
}

// Listens on 127.0.0.1 only and takes one connection.
int AcceptOne(int port) {
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    if (server < 0) {
        std::fprintf(stderr, "tavro: debug adapter: no socket: %s\n", std::strerror(errno));
        return -1;
    }
    int yes = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(server, 1) != 0) {
        std::fprintf(stderr,
                     "tavro: debug adapter: cannot listen on 127.0.0.1:%d: %s (choose another port)\n", port,
                     std::strerror(errno));
        ::close(server);
        return -1;
    }
    socklen_t size = sizeof(address);
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size);
    std::fprintf(stderr, "tavro: debug adapter listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
    std::fflush(stderr);
    int client = -1;
    do {
        client = ::accept(server, nullptr, nullptr);
    } while (client < 0 && errno == EINTR);
    if (client < 0) std::fprintf(stderr, "tavro: debug adapter: accept failed: %s\n", std::strerror(errno));
    ::close(server);
    return client;
}

}  // namespace

int RunDebugAdapter(const AdapterOptions& options, const RunEngineFn& run) {
    int in = STDIN_FILENO;
    int out = -1;
    if (options.port >= 0) {
        in = AcceptOne(options.port);
        if (in < 0) return 1;
        out = in;
    } else {
        // The protocol has standard output to itself: whatever else the program prints goes to stderr.
        out = ::dup(STDOUT_FILENO);
        if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            std::fprintf(stderr, "tavro: debug adapter: cannot take standard output: %s\n",
                         std::strerror(errno));
            return 1;
        }
    }
    std::mutex writing;
    bool writeFailed = false;
    auto send = [&](const nlohmann::json& message) {
        std::lock_guard<std::mutex> lock(writing);
        if (!writeFailed && !WriteAll(out, FrameMessage(message))) writeFailed = true;
    };
    // The reading thread may outlive the session, blocked in a read of standard input until the process
    // ends: it keeps the queue alive itself.
    auto queue = std::make_shared<RequestQueue>();
    std::thread reader(ReadMessages, in, queue);
    {
        DebugSession session(*queue, send);
        session.Serve(run);
    }
    // The reader ends with the stream; the editor closes it after the disconnect's answer. A socket is
    // shut down from this side, and standard input is closed for the reader to see its end.
    if (options.port >= 0) {
        ::shutdown(in, SHUT_RDWR);
    } else {
        ::close(STDIN_FILENO);
    }
    reader.detach();
    if (options.port >= 0) ::close(in);
    return 0;
}

}  // namespace tavro::debug
