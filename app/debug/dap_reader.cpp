/*
 * Cuts a byte stream into JSON messages by their Content-Length headers, and frames outgoing
 * messages the same way. Feed only appends to buffer_; Next does the parsing and removes a message
 * once all its bytes are there. One chunk may hold half a message or several, so the caller
 * repeats Next after a Feed until it answers kNeedMore. A framing error sets broken_ for good,
 * while bad JSON costs only its own message.
 */
#include "app/debug/dap_reader.h"

#include <cctype>

namespace tavro::debug {

void DapMessageReader::Feed(std::string_view bytes) {
    if (!broken_) buffer_.append(bytes);
}

DapMessageReader::Result DapMessageReader::Next() {
    Result result;
    if (broken_) {
        result.status = Status::kBroken;
        result.error = "the stream was broken before";
        return result;
    }
    std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
        // Without this limit a stream that never sends an empty line would be stored without end.
        if (buffer_.size() > kMaxHeader) {
            broken_ = true;
            result.status = Status::kBroken;
            result.error = "no end of the header block in " + std::to_string(kMaxHeader) + " bytes";
        }
        return result;
    }
    if (end > kMaxHeader) {
        broken_ = true;
        result.status = Status::kBroken;
        result.error = "a header block longer than " + std::to_string(kMaxHeader) + " bytes";
        return result;
    }
    // Header lines: only Content-Length counts (Content-Type may come too).
    std::optional<std::size_t> length;
    std::size_t pos = 0;
    while (pos < end) {
        std::size_t eol = buffer_.find("\r\n", pos);
        if (eol == std::string::npos || eol > end) eol = end;
        std::string_view line(buffer_.data() + pos, eol - pos);
        pos = eol + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name;
        for (char c : line.substr(0, colon))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "content-length") continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        std::size_t n = 0;
        // Nine digits have room for kMaxBody (16777216) and keep n below 1000000000, so an
        // accepted value cannot have wrapped round.
        bool ok = !value.empty() && value.size() <= 9;
        for (char c : value) {
            if (c < '0' || c > '9') ok = false;
            n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        if (!ok || n > kMaxBody) {
            broken_ = true;
            result.status = Status::kBroken;
            result.error = "the Content-Length '" + std::string(value) + "' is not a length up to " +
                           std::to_string(kMaxBody);
            return result;
        }
        length = n;
    }
    if (!length) {
        broken_ = true;
        result.status = Status::kBroken;
        result.error = "a header block without Content-Length";
        return result;
    }
    // Nothing is consumed yet, so the header is parsed again on the next call. "Content-Length: 5"
    // is 17 bytes, so that message needs 17 + 4 + 5 = 26.
    if (buffer_.size() < end + 4 + *length) return result;
    std::string body = buffer_.substr(end + 4, *length);
    // The message leaves the buffer before its JSON is judged, so that after kBadMessage the next
    // call starts at the following header.
    buffer_.erase(0, end + 4 + *length);
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        result.status = Status::kBadMessage;
        result.error = parsed.is_discarded() ? "the message is not JSON" : "the message is not a JSON object";
        return result;
    }
    result.status = Status::kMessage;
    result.message = std::move(parsed);
    return result;
}

std::string FrameMessage(const nlohmann::json& message) {
    // Invalid UTF-8 from a script's bytes is replaced rather than thrown about.
    std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace tavro::debug
