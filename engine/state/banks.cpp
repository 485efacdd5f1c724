/*
 * Converts runs of the script's 16-bit variables to and from the bytes of their file image. A bank
 * number first becomes a variable range; saving encodes that range, while loading lays the file's
 * bytes over an image of the present values and decodes the result back into the variables.
 */
#include "engine/state/banks.h"

#include <algorithm>

#include "engine/script/script_state.h"

namespace tavro {

std::optional<BankLayout> BankOf(int bank) {
    switch (bank) {
        case 0:
            return BankLayout{0, 512};
        case 1:
            return BankLayout{512, 512};
        case 2:
            return BankLayout{1024, 8};
        default:
            return std::nullopt;
    }
}

std::vector<uint8_t> BankImage(const ScriptState& script, BankLayout layout) {
    std::vector<uint8_t> image(layout.Bytes());
    for (int i = 0; i < layout.variableCount; ++i) {
        // Made unsigned before it is split, so a negative value gives its two's complement bytes:
        // -2 is FFFE and is stored as FE FF.
        const auto value =
            static_cast<uint16_t>(script.vars[static_cast<std::size_t>(layout.firstVariable + i)]);
        image[static_cast<std::size_t>(i) * 2] = static_cast<uint8_t>(value & 0xFF);
        image[static_cast<std::size_t>(i) * 2 + 1] = static_cast<uint8_t>(value >> 8);
    }
    return image;
}

void StoreBankImage(ScriptState& script, BankLayout layout, std::span<const uint8_t> bytes) {
    // Starting from the present values keeps whatever the input does not reach: AA BB CC over
    // 1122, 3344 (hexadecimal) gives BBAA, 33CC.
    std::vector<uint8_t> image = BankImage(script, layout);
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    for (int i = 0; i < layout.variableCount; ++i) {
        const auto value = static_cast<uint16_t>(image[static_cast<std::size_t>(i) * 2] |
                                                 image[static_cast<std::size_t>(i) * 2 + 1] << 8);
        script.vars[static_cast<std::size_t>(layout.firstVariable + i)] = static_cast<int16_t>(value);
    }
}

std::optional<std::size_t> ReadBank(ScriptState& script, BankLayout layout, host::File& file) {
    std::vector<uint8_t> bytes(layout.Bytes());
    const auto got = file.Read(bytes.data(), bytes.size());
    if (!got) return std::nullopt;
    // Only the bytes read are passed on; the buffer's zero-filled rest would otherwise clear
    // variables.
    StoreBankImage(script, layout, std::span<const uint8_t>(bytes).first(*got));
    return got;
}

}  // namespace tavro
