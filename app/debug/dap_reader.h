#pragma once

// The Debug Adapter Protocol's framing: each message is a header block ("Content-Length: N", lines ended
// by CR LF, an empty line) and N bytes of JSON. The reader takes bytes as they come and hands out whole
// messages; it never trusts the length or the JSON it is given.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavro::debug {

class DapMessageReader {
  public:
    // Longer messages are refused: no editor sends anything near this.
    static constexpr std::size_t kMaxBody = std::size_t{16} << 20;
    static constexpr std::size_t kMaxHeader = 8192;

    enum class Status { kNeedMore, kMessage, kBadMessage, kBroken };
    struct Result {
        Status status = Status::kNeedMore;
        nlohmann::json message;  // kMessage: a JSON object
        std::string error;       // kBadMessage, kBroken: what was wrong
    };

    void Feed(std::string_view bytes);
    // The next message. kBadMessage: one message was skipped (its JSON was not an object); reading
    // goes on. kBroken: the framing is lost and the stream cannot be read further.
    Result Next();
    bool broken() const { return broken_; }

  private:
    std::string buffer_;
    bool broken_ = false;
};

// A message in its framing.
std::string FrameMessage(const nlohmann::json& message);

}  // namespace tavro::debug
