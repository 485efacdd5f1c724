// The debug adapter's message reader on any bytes, fed in pieces whose sizes the input chooses: it must
// never crash, loop or hold more than its limits.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/debug/dap_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tavro::debug::DapMessageReader reader;
    std::size_t at = 0;
    while (at < size) {
        std::size_t piece = 1 + data[at] % 64;
        ++at;
        if (piece > size - at) piece = size - at;
        reader.Feed(std::string_view(reinterpret_cast<const char*>(data + at), piece));
        at += piece;
        for (int i = 0; i < 1000; ++i) {
            auto result = reader.Next();
            if (result.status == tavro::debug::DapMessageReader::Status::kNeedMore) break;
            if (result.status == tavro::debug::DapMessageReader::Status::kMessage) {
                (void)tavro::debug::FrameMessage(result.message);
            }
            if (result.status == tavro::debug::DapMessageReader::Status::kBroken) return 0;
        }
    }
    return 0;
}
