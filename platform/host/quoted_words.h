#pragma once

// The words of a command line of the system's text formats (media control commands, cue sheets): blanks
// (space, tab, line ends) between words, and a "quoted name" as one word, without its quotes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::host {

// nullopt for a quote that is not closed.
inline std::optional<std::vector<std::string>> SplitQuotedWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < text.size()) {
        if (blank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            words.emplace_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !blank(text[end])) ++end;
        words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

}  // namespace tavro::host
