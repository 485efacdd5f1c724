/*
 * Feeds short meminfo texts to the parser and compares its optional byte count with the expected
 * one, then asks the running system once for a real, non-zero figure.
 */
#include "platform/host/system_info.h"

#include <gtest/gtest.h>

namespace tavro::host {
namespace {

TEST(SystemInfoTest, ReadsMemAvailable) {
    // 18014398509481984 is 2^54, so times 1024 it gives 2^64, one more than uint64_t can hold. The
    // 23-digit number does not even fit before it is multiplied.
    const struct {
        const char* name;
        std::string text;
        std::optional<uint64_t> bytes;
    } cases[] = {
        {"usual", "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    2048 kB\nBuffers: 1 kB\n",
         uint64_t{2048} * 1024},
        {"last line without newline", "MemFree: 1 kB\nMemAvailable: 3 kB", uint64_t{3} * 1024},
        {"missing", "MemTotal: 1 kB\nMemFree: 1 kB\n", std::nullopt},
        {"no number", "MemAvailable: kB\n", std::nullopt},
        {"unknown unit", "MemAvailable: 5 MB\n", std::nullopt},
        {"too large for bytes", "MemAvailable: 18014398509481984 kB\n", std::nullopt},
        {"too many digits", "MemAvailable: 99999999999999999999999 kB\n", std::nullopt},
        {"key must start the line", "XMemAvailable: 5 kB\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemAvailableFromMeminfo(c.text), c.bytes);
    }
    EXPECT_GT(AvailableMemoryBytes(), 0u);
}

}  // namespace
}  // namespace tavro::host
