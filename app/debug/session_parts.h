// The constants and small readers that the debugger session's files share: the variable references of
// the scopes, and the fields of a request.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/debug/debug_session.h"
#include "engine/engine.h"
#include "platform/host/ascii.h"

namespace tavro::debug::session_parts {

using nlohmann::json;

constexpr int kThreadId = 1;
// The scope references must differ from each other, stay below kGroupRefBase and not be 0, since 0
// tells the editor that a row has no children.
constexpr int kVariablesRef = 1;
constexpr int kSlotsRef = 2;
constexpr int kRegistersRef = 3;
constexpr int kTicksRef = 4;
constexpr int kTextRef = 5;
constexpr int kGroupRefBase = 100;
constexpr int kGroupSize = 100;
// Rounds up so that a partly filled last group counts: 1032 variables in groups of 100 make 11.
constexpr int kGroupCount = (kVariableCount + kGroupSize - 1) / kGroupSize;
constexpr uint16_t kBuffer1 = 0x4000;

// The mask keeps the result at six characters, which fit the buffer with their terminating zero;
// 0x12345 prints as 0x2345.
inline std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%04X", value & 0xFFFF);
    return text;
}

// Shows both readings of a word, so -1 appears as "-1 (0xFFFF)".
inline std::string VariableValue(int16_t value) {
    return std::to_string(value) + " (" + Hex4(static_cast<uint16_t>(value)) + ")";
}

// Typed reads of request arguments: a field of the wrong type reads as missing.
inline const json* Field(const json& object, const char* key) {
    // The pointer returned leads into the object passed in, so it must not be kept longer than
    // that object.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
inline std::optional<std::string> StringField(const json& object, const char* key) {
    const json* f = Field(object, key);
    if (f == nullptr || !f->is_string()) return std::nullopt;
    return f->get<std::string>();
}
inline std::optional<int64_t> IntField(const json& object, const char* key) {
    const json* f = Field(object, key);
    // A number written with a fraction, such as 1.0, doesn't count as an integer and reads as
    // missing.
    if (f == nullptr || !f->is_number_integer()) return std::nullopt;
    return f->get<int64_t>();
}
inline std::optional<bool> BoolField(const json& object, const char* key) {
    const json* f = Field(object, key);
    if (f == nullptr || !f->is_boolean()) return std::nullopt;
    return f->get<bool>();
}
inline const json& Arguments(const json& request) {
    // Static, because a reference to it is returned; a local object would be gone by the time the
    // caller reads it.
    static const json empty = json::object();
    const json* args = Field(request, "arguments");
    return args != nullptr && args->is_object() ? *args : empty;
}

inline std::optional<long> ParseInteger(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    text = text.substr(start);
    // strtol would accept an empty text and return 0, so it is turned away first.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old value would make a
    // good number fail.
    errno = 0;
    // Base 0 lets the prefix decide: "0x10" is 16 and "010" is octal 8.
    long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0) return std::nullopt;
    return value;
}

// "V[12]" or "S[3]": the letter and the number; nullopt for anything else.
inline std::optional<std::pair<char, long>> Register(const std::string& name) {
    if (name.size() < 4 || name[1] != '[' || name.back() != ']') return std::nullopt;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter != 'V' && letter != 'S') return std::nullopt;
    // For "V[12]" this takes the two characters between the brackets. "V[-1]" passes too, so
    // callers must check the range.
    auto n = ParseInteger(name.substr(2, name.size() - 3));
    if (!n) return std::nullopt;
    return std::make_pair(letter, *n);
}

inline std::optional<HitCondition> ParseHit(const std::string& text) {
    HitCondition hit;
    std::string rest = text;
    rest.erase(std::remove(rest.begin(), rest.end(), ' '), rest.end());
    // An empty text gives kAlways, which is a valid condition; nullopt is kept for malformed ones.
    if (rest.empty()) return hit;
    hit.op = HitCondition::Op::kEqual;
    // ">=" must be tried before ">", or the "=" would be left in front of the number and fail to
    // parse.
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
    // "%0" is refused because a remainder by zero is undefined, and the upper limit keeps the
    // count within an int.
    if (!n || *n < 0 || *n > 1000000000 || (hit.op == HitCondition::Op::kEvery && *n == 0))
        return std::nullopt;
    hit.count = static_cast<int>(*n);
    return hit;
}

}  // namespace tavro::debug::session_parts
