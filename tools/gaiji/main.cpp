// tavro-gaiji: builds and shows the external-glyph file (gaiji.G).

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/files.h"
#include "tools/gaiji/gaiji_file.h"

namespace {

constexpr char kUsage[] =
    "usage: tavro-gaiji build IN.png OUT.G\n"
    "       tavro-gaiji empty OUT.G\n"
    "       tavro-gaiji show IN.G OUT.png\n"
    "\n"
    "The external-glyph file holds two banks of 6 rows of 16 glyphs, 16 x 16 pixels each. As a picture\n"
    "the banks stand one above the other, 256 x 192 pixels: bank 0 (codes EB9F-EBFC) on top, bank 1\n"
    "(EC40-EC7E, EC80-EC9E) below; glyph g of a bank is at column g mod 16, row g / 16. Dark pixels are\n"
    "the glyphs' set pixels.\n";

std::optional<std::vector<uint8_t>> ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "tavro-gaiji: %s\n", message.c_str());
    return 1;
}

int Write(const std::string& file, const std::vector<uint8_t>& bytes) {
    return tavro::host::WriteFileAtomic(file, bytes) ? 0 : Fail("cannot write " + file);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 2 && args[0] == "empty") {
        return Write(args[1], std::vector<uint8_t>(tavro::tools::kGaijiFileSize, 0));
    }
    if (args.size() == 3 && (args[0] == "build" || args[0] == "show")) {
        auto in = ReadAll(args[1]);
        if (!in) return Fail("cannot read " + args[1]);
        std::string error;
        auto out = args[0] == "build" ? tavro::tools::GaijiFromPng(*in, &error)
                                      : tavro::tools::GaijiToPng(*in, &error);
        if (!out) return Fail(args[1] + ": " + error);
        return Write(args[2], *out);
    }
    std::fputs(kUsage, stderr);
    return 2;
}
