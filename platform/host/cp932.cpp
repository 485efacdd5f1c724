#include "platform/host/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace tavro::host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// One conversion descriptor per direction and thread: opening one loads the converter's tables, and a
// descriptor must not be used by two threads at once.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; stops at the first byte that does not convert and returns false then,
    // with `in` moved to that byte. Output made before the stop is kept in `out`.
    bool Convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char buffer[1024];
        bool ok = true;
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof(buffer);
            std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            int error = errno;
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (result != static_cast<std::size_t>(-1)) break;
            if (error == E2BIG) continue;
            ok = false;
            break;
        }
        in = std::string_view(inPtr, inLeft);
        return ok;
    }

  private:
    iconv_t cd_;
};

Converter& FromCp932() {
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& ToCp932() {
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

}  // namespace

void OpenCodePageConverters() {
    FromCp932();
    ToCp932();
}

namespace {

// How many bytes the character that failed to convert takes: a lead byte with a proper trail byte is one
// unmapped character; anything else is one bad byte, so that an ASCII byte after a stray lead byte stays.
std::size_t BadCharacterLength(std::string_view rest) {
    if (rest.size() >= 2 && IsCp932LeadByte(static_cast<uint8_t>(rest[0])) &&
        IsCp932TrailByte(static_cast<uint8_t>(rest[1]))) {
        return 2;
    }
    return 1;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    Converter& converter = FromCp932();
    while (!cp932.empty()) {
        if (!converter.Valid()) {
            // Without the converter only ASCII is known.
            for (char c : cp932) {
                if (static_cast<uint8_t>(c) < 0x80) {
                    out += c;
                } else {
                    out += kReplacement;
                }
            }
            break;
        }
        if (converter.Convert(cp932, out)) break;
        out += kReplacement;
        cp932.remove_prefix(std::min(cp932.size(), BadCharacterLength(cp932)));
    }
    return out;
}

std::optional<std::string> Cp932ToUtf8Exact(std::string_view cp932) {
    if (IsAscii(cp932)) return std::string(cp932);
    Converter& converter = FromCp932();
    if (!converter.Valid()) return std::nullopt;
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    if (!converter.Convert(cp932, out)) return std::nullopt;
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    Converter& converter = ToCp932();
    if (!converter.Valid()) return std::nullopt;
    std::string out;
    out.reserve(utf8.size());
    if (!converter.Convert(utf8, out)) return std::nullopt;
    return out;
}

}  // namespace tavro::host
