// The Debug Adapter Protocol's framing as the adapter reads it: whole messages out of any split of the
// stream, and a clear refusal of what is not a message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/debug/dap_reader.h"

namespace tavro::debug {
namespace {

using Status = DapMessageReader::Status;

// Collects each status the reader reports, except kNeedMore, when the stream arrives in pieces of
// `chunk` bytes.
std::vector<Status> ReadAll(const std::string& stream, std::size_t chunk) {
    DapMessageReader reader;
    std::vector<Status> seen;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        reader.Feed(std::string_view(stream).substr(at, chunk));
        // One piece can complete several messages, so the reader is drained before it is fed
        // again.
        for (;;) {
            DapMessageReader::Result r = reader.Next();
            if (r.status == Status::kNeedMore) break;
            seen.push_back(r.status);
            // Nothing after a broken header can be framed, so reading stops here.
            if (r.status == Status::kBroken) return seen;
        }
    }
    return seen;
}

TEST(DapReader, FramesAndRefusals) {
    const std::string one = FrameMessage({{"seq", 1}, {"type", "request"}, {"command", "initialize"}});
    struct Case {
        std::string name;
        std::string stream;
        std::vector<Status> want;
    };
    // A bad body of known length is skipped whole and the next message still arrives; a bad header
    // loses the message boundary and ends the stream. A body still short of its length reports
    // nothing.
    const std::vector<Case> cases = {
        {"two messages", one + one, {Status::kMessage, Status::kMessage}},
        {"other headers and any case",
         "Content-Type: application/json\r\ncontent-length: 2\r\n\r\n{}",
         {Status::kMessage}},
        {"not JSON, then a message",
         "Content-Length: 3\r\n\r\n{x}" + one,
         {Status::kBadMessage, Status::kMessage}},
        {"JSON that is not an object", "Content-Length: 2\r\n\r\n[]", {Status::kBadMessage}},
        {"no length", "Content-Type: x\r\n\r\n{}", {Status::kBroken}},
        {"a length that is not a number", "Content-Length: -4\r\n\r\n{}", {Status::kBroken}},
        {"a length past the limit", "Content-Length: 999999999\r\n\r\n", {Status::kBroken}},
        {"a header without end", std::string(DapMessageReader::kMaxHeader + 10, 'a'), {Status::kBroken}},
        {"a body not yet whole", "Content-Length: 10\r\n\r\n{}", {}},
    };
    for (const Case& c : cases) {
        // Single bytes split every header and body, sevens cut at uneven places, and the last size
        // delivers the stream in one piece. The statuses must not depend on it.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, c.stream.size() + 1}) {
            EXPECT_EQ(ReadAll(c.stream, chunk), c.want) << c.name << ", chunks of " << chunk;
        }
    }
}

TEST(DapReader, KeepsTheMessageAndReplacesBadUtf8InWhatItWrites) {
    DapMessageReader reader;
    reader.Feed(
        FrameMessage({{"seq", 3}, {"command", "evaluate"}, {"arguments", {{"expression", "V[12]"}}}}));
    DapMessageReader::Result r = reader.Next();
    ASSERT_EQ(r.status, Status::kMessage);
    EXPECT_EQ(r.message["arguments"]["expression"], "V[12]");
    // The bytes FF FE are not valid UTF-8; the written frame must carry U+FFFD, encoded as EF BF
    // BD, in their place.
    std::string framed = FrameMessage({{"text", std::string("\xff\xfe")}});
    EXPECT_NE(framed.find("\xef\xbf\xbd"), std::string::npos);
}

}  // namespace
}  // namespace tavro::debug
