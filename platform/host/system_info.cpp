/*
 * Works out how many bytes of memory can still be had: the kernel's meminfo text is parsed first,
 * and the C library's page counts serve when that gives no answer. The parser takes a text view
 * and touches no file, so it can be run on any text. Both ways test for overflow before they
 * multiply, so that a huge figure cannot wrap round to a small one.
 */
#include "platform/host/system_info.h"

#include <unistd.h>

#include <limits>
#include <string>

#include "platform/host/files.h"

namespace tavro::host {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::optional<uint64_t> MemAvailableFromMeminfo(std::string_view meminfo) {
    constexpr std::string_view kKey = "MemAvailable:";
    while (!meminfo.empty()) {
        std::size_t end = meminfo.find('\n');
        std::string_view line = meminfo.substr(0, end);
        // A last line without a newline leaves npos in end; the rest then becomes empty and the
        // loop stops after this line.
        meminfo = end == std::string_view::npos ? std::string_view() : meminfo.substr(end + 1);
        if (line.substr(0, kKey.size()) != kKey) continue;

        std::string_view value = TrimBlanks(line.substr(kKey.size()));
        uint64_t number = 0;
        std::size_t digits = 0;
        while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
            uint64_t digit = static_cast<uint64_t>(value[digits] - '0');
            // number * 10 + digit fits exactly when number <= (max - digit) / 10, so the test
            // comes before the multiplication.
            if (number > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
            number = number * 10 + digit;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        // For "MemAvailable:  2048 kB" the digits give 2048, the unit is kB and the result is 2048
        // * 1024 = 2097152.
        std::string_view unit = TrimBlanks(value.substr(digits));
        uint64_t scale = 1;
        if (unit == "kB") {
            scale = 1024;
        } else if (!unit.empty()) {
            return std::nullopt;
        }
        if (number > std::numeric_limits<uint64_t>::max() / scale) return std::nullopt;
        return number * scale;
    }
    return std::nullopt;
}

uint64_t AvailableMemoryBytes() {
    if (auto meminfo = ReadWholeFile("/proc/meminfo", 1 << 20)) {
        std::string_view text(reinterpret_cast<const char*>(meminfo->data()), meminfo->size());
        if (auto available = MemAvailableFromMeminfo(text)) return *available;
    }
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    auto upages = static_cast<uint64_t>(pages);
    auto usize = static_cast<uint64_t>(pageSize);
    if (upages > std::numeric_limits<uint64_t>::max() / usize) return std::numeric_limits<uint64_t>::max();
    return upages * usize;
}

}  // namespace tavro::host
