#include "platform/platform.h"

#include "platform/host/cp932.h"

namespace tavro::platform {

// ---- The edit control ----

namespace {

// The start of the character before byte `at` of a system code page text (walked from its start, as a
// second byte may look like a first one).
std::size_t PreviousCharacter(std::string_view text, std::size_t at) {
    std::size_t i = 0;
    std::size_t previous = 0;
    while (i < at && i < text.size()) {
        previous = i;
        i += host::IsCp932LeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return previous;
}

std::size_t NextCharacter(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    return std::min(text.size(), at + (host::IsCp932LeadByte(static_cast<uint8_t>(text[at])) ? 2 : 1));
}

}  // namespace

// Typed bytes replace the selection at the caret; a double-byte character goes in once its second byte
// has come, and a lead byte followed by anything else is dropped. Backspace takes the selection, or the
// character before the caret, away.
void Platform::EditChar(Window& w, uint8_t byte) {
    std::string& text = w.desc.title;
    std::string typed;
    if (w.pendingLead) {
        const uint8_t lead = *w.pendingLead;
        w.pendingLead.reset();
        // A lead byte without its second byte is dropped.
        if (!host::IsCp932TrailByte(byte)) return EditChar(w, byte);
        typed = {static_cast<char>(lead), static_cast<char>(byte)};
    } else if (host::IsCp932LeadByte(byte)) {
        w.pendingLead = byte;
        return;
    } else if (byte == VK_BACK) {
        std::size_t from = std::min(w.caret, w.anchor);
        std::size_t to = std::max(w.caret, w.anchor);
        if (from == to) from = PreviousCharacter(text, to);
        text.erase(from, to - from);
        w.caret = w.anchor = from;
        return;
    } else if (byte >= 0x20 && byte != 0x7F) {
        typed = {static_cast<char>(byte)};
    } else {
        return;
    }
    const std::size_t from = std::min(w.caret, w.anchor);
    const std::size_t to = std::max(w.caret, w.anchor);
    std::string edited(text, 0, from);
    edited.append(typed).append(text, std::min(to, text.size()));
    text = std::move(edited);
    w.caret = w.anchor = from + typed.size();
}

// The caret keys: Left, Right, Home and End move the caret (with Shift, the selection's end); Delete
// takes the selection, or the character after the caret, away.
void Platform::EditKey(Window& w, uint32_t virtualKey) {
    std::string& text = w.desc.title;
    const bool extend = IsKeyDown(VK_SHIFT);
    std::size_t caret = w.caret;
    switch (virtualKey) {
        case VK_LEFT:
            caret = PreviousCharacter(text, caret);
            break;
        case VK_RIGHT:
            caret = NextCharacter(text, caret);
            break;
        case VK_HOME:
            caret = 0;
            break;
        case VK_END:
            caret = text.size();
            break;
        case VK_DELETE: {
            std::size_t from = std::min(w.caret, w.anchor);
            std::size_t to = std::max(w.caret, w.anchor);
            if (from == to) to = NextCharacter(text, from);
            text.erase(from, to - from);
            w.caret = w.anchor = from;
            return;
        }
        default:
            return;
    }
    w.caret = caret;
    if (!extend) w.anchor = caret;
}

}  // namespace tavro::platform
