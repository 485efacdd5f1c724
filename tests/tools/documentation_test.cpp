// The manual pages, each program's --help and the README tell the same story: the same options, and the
// same exit statuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tavro::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = TAVRO_SOURCE_DIR;
const fs::path kBinary = TAVRO_BINARY_DIR;

// Every long option named in the text.
std::set<std::string> Options(const std::string& text) {
    std::set<std::string> options;
    static const std::regex option(R"((?:^|[^\w-])(--[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[1]);
    return options;
}

// A manual page as text: roff's escaped hyphens as hyphens.
std::string ManText(const fs::path& page) {
    std::string text = ReadFile(page);
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// The statuses (0, 1, 2, ...) a passage names as "N when/for/done/the ...": the digits that stand alone.
std::set<std::string> Statuses(const std::string& passage) {
    std::set<std::string> statuses;
    static const std::regex status(R"((?:^|[\s;,(])([0-9])(?=[\s,;]))");
    for (auto it = std::sregex_iterator(passage.begin(), passage.end(), status); it != std::sregex_iterator();
         ++it)
        statuses.insert((*it)[1]);
    return statuses;
}

// The text from `start` to the first of `ends` after it; empty when `start` is not there.
std::string Passage(const std::string& text, const std::string& start, const std::vector<std::string>& ends) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return {};
    std::size_t end = text.size();
    for (const std::string& e : ends) end = std::min(end, text.find(e, at + start.size()));
    return text.substr(at + start.size(), end - at - start.size());
}

struct Program {
    const char* name;
    const char* page;  // below man/
};

const Program kPrograms[] = {
    {"tavro", "tavro.6"},
    {"gamesetup", "gamesetup.1"},
    {"tavro-script", "tavro-script.1"},
    {"tavro-archive", "tavro-archive.1"},
    {"tavro-picture", "tavro-picture.1"},
    {"tavro-gaiji", "tavro-gaiji.1"},
    {"tavro-bank", "tavro-bank.1"},
};

TEST(Documentation, ManualPagesNameTheOptionsAndStatusesOfHelp) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const ChildOutcome help = RunChild(kBinary / p.name, {"--help"}, kBinary);
        ASSERT_EQ(help.status, 0) << help.err;
        const std::string man = ManText(kSource / "man" / p.page);
        EXPECT_EQ(Options(help.out), Options(man));
        const std::string helpStatus = Passage(help.out, "Exit status:", {"\n\n"});
        const std::string manStatus = Passage(man, ".SH EXIT STATUS", {".SH"});
        ASSERT_FALSE(manStatus.empty());
        // A program whose help says nothing of its statuses is held to its manual page alone.
        if (!helpStatus.empty()) {
            EXPECT_EQ(Statuses(helpStatus), Statuses(manStatus)) << manStatus;
        }
    }
}

TEST(Documentation, ReadmeListsTheEnginesOptionsAndStatuses) {
    const std::string readme = ReadFile(kSource / "README.md");
    const ChildOutcome help = RunChild(kBinary / "tavro", {"--help"}, kBinary);
    ASSERT_EQ(help.status, 0);
    // The option tables: each row that begins with an option and its argument.
    std::set<std::string> tabled;
    static const std::regex row(R"((?:^|\n)\| `(--[a-z][a-z0-9-]*)(?: [^`]*)?` \|)");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), row); it != std::sregex_iterator();
         ++it)
        tabled.insert((*it)[1]);
    std::set<std::string> expected = Options(help.out);
    // Said in the text above the tables.
    expected.erase("--help");
    expected.erase("--version");
    EXPECT_EQ(tabled, expected);
    EXPECT_NE(readme.find("`tavro --help`"), std::string::npos);
    EXPECT_NE(readme.find("`tavro --version`"), std::string::npos);
    EXPECT_EQ(Statuses(Passage(readme, "The exit status is", {".\n"})),
              Statuses(Passage(help.out, "Exit status:", {"\n\n"})));

    // The installer's options are named in its section.
    const std::string installer = Passage(readme, "## Installing a game (`gamesetup`)", {"\n## "});
    const ChildOutcome setupHelp = RunChild(kBinary / "gamesetup", {"--help"}, kBinary);
    for (const std::string& option : Options(setupHelp.out)) {
        if (option != "--version") {
            EXPECT_TRUE(Options(installer).count(option)) << option;
        }
    }
}

}  // namespace
}  // namespace tavro::test
