/*
 * Turns assignments written as text into the bytes of a variable bank and back. ParseAssignment
 * checks one text and yields a variable number and a 16-bit value; MakeBank puts such pairs into a
 * fresh ScriptState and has BankImage take the bank's bytes from it. DumpBank goes the other way,
 * through StoreBankImage into a fresh ScriptState and then out as text. Variable numbers count
 * through the whole variable space at every step, and the layout from BankOf says which of them
 * belong to a bank.
 */
#include "tools/bank/bank_file.h"

#include <charconv>

#include "engine/state/banks.h"

namespace tavro::tools {

namespace {

// Sign and 0x prefix are removed by hand because std::from_chars accepts neither "+" nor "0x".
// "-0x10" sets negative, leaves "10" in base 16, reads 16 and returns -16.
std::optional<long> ParseNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The number must use up the whole text: "5a" stops at the a and is refused. Empty text and a
    // number too large for long are refused as well.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<BankAssignment> ParseAssignment(std::string_view text, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<BankAssignment> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    const std::string quoted = "'" + std::string(text) + "'";
    auto eq = text.find('=');
    if (eq == std::string_view::npos) return fail(quoted + " is not an assignment like V[12]=5");
    std::string_view name = Trim(text.substr(0, eq));
    std::string_view value = Trim(text.substr(eq + 1));
    // More than 3 characters means at least one stands between the brackets. "V[12]" has 5, so
    // substr(2, 2) gives "12"; a bare number skips this step.
    if (name.size() > 3 && (name[0] == 'V' || name[0] == 'v') && name[1] == '[' && name.back() == ']') {
        name = name.substr(2, name.size() - 3);
    }
    auto variable = ParseNumber(name);
    auto number = ParseNumber(value);
    if (!variable || !number) return fail(quoted + " is not an assignment like V[12]=5");
    // The range is tested while the number is still a long, so the later cast to int cannot change
    // it.
    if (*variable < 0 || *variable >= kVariableCount) {
        return fail(quoted + ": there is no variable V[" + std::to_string(*variable) + "] (V[0] to V[" +
                    std::to_string(kVariableCount - 1) + "])");
    }
    if (*number < -32768 || *number > 65535) {
        return fail(quoted + ": value " + std::to_string(*number) +
                    " is out of range for a 16-bit variable (-32768..65535)");
    }
    // Going through uint16_t keeps the low 16 bits: 65535 is stored as -1 and 40000 as -25536,
    // while -3 stays -3.
    return BankAssignment{static_cast<int>(*variable), static_cast<int16_t>(static_cast<uint16_t>(*number))};
}

std::optional<std::vector<uint8_t>> MakeBank(int bank, const std::vector<BankAssignment>& assignments,
                                             std::string& error) {
    auto layout = BankOf(bank);
    if (!layout) {
        error = "there are banks 0, 1 and 2 only";
        return std::nullopt;
    }
    ScriptState script;
    // Assignments are applied in order, so a variable named twice keeps the later value. The first
    // one outside the bank ends the call with no bytes.
    for (const BankAssignment& a : assignments) {
        if (a.variable < layout->firstVariable ||
            a.variable >= layout->firstVariable + layout->variableCount) {
            error = "V[" + std::to_string(a.variable) + "] is not in bank " + std::to_string(bank) + " (V[" +
                    std::to_string(layout->firstVariable) + "] to V[" +
                    std::to_string(layout->firstVariable + layout->variableCount - 1) + "])";
            return std::nullopt;
        }
        script.vars[static_cast<std::size_t>(a.variable)] = a.value;
    }
    return BankImage(script, *layout);
}

// An unknown bank gives an empty string, the same result as a bank of zeros without `all`. A
// caller that must tell them apart has to check the bank first.
std::string DumpBank(int bank, const std::vector<uint8_t>& bytes, bool all) {
    auto layout = BankOf(bank);
    if (!layout) return {};
    ScriptState script;
    StoreBankImage(script, *layout, bytes);
    std::string out;
    for (int i = layout->firstVariable; i < layout->firstVariable + layout->variableCount; ++i) {
        int16_t v = script.vars[static_cast<std::size_t>(i)];
        if (v != 0 || all) out += "V[" + std::to_string(i) + "] = " + std::to_string(v) + "\n";
    }
    return out;
}

}  // namespace tavro::tools
