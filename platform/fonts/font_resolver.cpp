/*
 * Turns a font description into a font made of several faces. The face name is converted to UTF-8,
 * classified, and turned into a plan: an ordered list of candidates, with the places where the
 * face of each may be found. The candidates become openers in a ChainFont, behind the player's own
 * face when there is one, and an opener runs once, when its slot is first wanted. OpenFont opens
 * just enough slots to learn which face stands for the name, reports what is missing or replaced,
 * and falls back to a NullFont when no slot yields a face.
 */
#include "platform/fonts/font_resolver.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/fonts/chain_font.h"
#include "platform/fonts/glyph_source.h"
#include "platform/host/ascii.h"
#include "platform/host/cp932.h"

namespace tavro::platform::fonts {

using host::LowerAscii;

namespace {

constexpr char kInstallHint[] = "sudo apt install fonts-ipafont-mincho xfonts-shinonome";

// Only the blank 0x20 is cut. A name of nothing but blanks becomes empty, which ClassifyFaceName
// takes as Mincho.
std::string Trim(std::string_view text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// The error_code overload keeps an unreadable path from throwing; it counts as no file.
bool IsRegularFile(const std::filesystem::path& file) {
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

// Family names compare without regard to ASCII case and blanks ("IPA Mincho" is "IPAMincho").
bool SameFamily(std::string_view a, std::string_view b) {
    auto squeeze = [](std::string_view text) {
        std::string out = LowerAscii(text);
        out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
        return out;
    };
    return squeeze(a) == squeeze(b);
}

// ---- fontconfig ----

struct FontconfigMatch {
    // Copied out of the fontconfig pattern, because the string there dies with the pattern.
    std::filesystem::path file;
    // Number of the face within the file, for collections that hold several; stays 0 when
    // fontconfig gives none.
    int index = 0;
    bool familyMatches = false;
};

// What fontconfig chooses for the family at the weight; whether the choice is that family at all.
std::optional<FontconfigMatch> MatchFamily(const std::string& family, bool bold) {
    // FcFontMatch returns the nearest font it has, not only an exact one, so a result alone does
    // not prove that the family is installed. familyMatches carries that answer, and callers that
    // need the real family must test it.
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    std::optional<FontconfigMatch> result;
    // Fontconfig wants the configuration's substitutions first, then the defaults, and the match
    // last. The null configuration means the current one.
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
        FcDefaultSubstitute(pattern);
        FcResult status = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &status)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FontconfigMatch m;
                m.file = reinterpret_cast<const char*>(file);
                FcPatternGetInteger(match, FC_INDEX, 0, &m.index);
                FcChar8* name = nullptr;
                // A font may list several family names, for instance one per language, so a match
                // with any of them is enough.
                for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
                    if (name && SameFamily(reinterpret_cast<const char*>(name), family))
                        m.familyMatches = true;
                }
                result = m;
            }
            // file and name point into this pattern, so it may be released only after the result
            // has been filled.
            FcPatternDestroy(match);
        }
    }
    FcPatternDestroy(pattern);
    return result;
}

// ---- Where a face may be ----

struct Location {
    std::filesystem::path regular;  // a file; empty for a fontconfig family
    std::filesystem::path bold;     // the family's bold file, when it has one
    std::string family;             // asked of fontconfig when there is no file
    bool familyMustMatch = false;   // fontconfig's choice counts only when it is the family asked for
};

// One face of the chain and the places it may be, tried in order until one opens. A candidate
// fills one slot of the ChainFont however many places it has.
struct Candidate {
    std::string label;  // what it is called in messages; empty: the face's own name
    std::vector<Location> where;
    // Asks for the JIS X 0201 characters at bytes 0x5C and 0x7E from this face even if the name
    // asked for is not Japanese.
    bool japaneseBytes = false;
    bool family = false;  // the family the name asks for, rather than a fallback
};

// Without a bold file, a bold request opens the regular file and GlyphSource thickens it.
Location File(std::filesystem::path regular, std::filesystem::path bold = {}) {
    return Location{std::move(regular), std::move(bold), {}, false};
}

// With mustMatch false, whatever fontconfig puts forward is taken, which suits generic names such
// as "sans-serif".
Location Fontconfig(std::string family, bool mustMatch) {
    return Location{{}, {}, std::move(family), mustMatch};
}

// Opens the first location that has a usable face. A file that is there but cannot be used is told once
// and passed over.
std::unique_ptr<GlyphSource> OpenCandidate(FT_Library library, const Candidate& candidate, FaceStyle style,
                                           bool useFontconfig) {
    // style is a copy, so the flag set here does not reach the other candidates.
    style.japaneseBytes = style.japaneseBytes || candidate.japaneseBytes;
    for (const Location& at : candidate.where) {
        std::vector<std::filesystem::path> files;
        int index = 0;
        std::string label = candidate.label;
        if (!at.regular.empty()) {
            // The bold file goes first and the regular one stays behind it, so a bold file that
            // cannot be used still leaves a thickened regular face.
            if (style.bold && IsRegularFile(at.bold)) files.push_back(at.bold);
            if (IsRegularFile(at.regular)) files.push_back(at.regular);
        } else if (useFontconfig) {
            auto match = MatchFamily(at.family, style.bold);
            // Without this test a missing IPAMincho would be replaced by an unrelated font under
            // the label "IPA Mincho".
            if (!match || (at.familyMustMatch && !match->familyMatches)) continue;
            files.push_back(match->file);
            index = match->index;
            // Fontconfig may have picked another family, so the message has to use the name the
            // face gives itself.
            if (!at.familyMustMatch) label.clear();
        }
        for (const auto& file : files) {
            std::string error;
            if (auto source = GlyphSource::Open(library, file, index, style, label, &error)) return source;
            // The line is its own key, so a file that fails for both weights is reported once.
            SayOnce("tavro: font file \"" + file.string() + "\" cannot be used (" + error + "); passed over");
        }
    }
    return nullptr;
}

// ---- The chains ----

std::vector<Candidate> MinchoChain(const FontSearch& search, int height, bool family) {
    // family tells whether these faces stand for the requested name or are only fallbacks behind
    // another chain. It decides whether OpenFont reports the name as not installed.
    std::vector<Candidate> chain;
    // The 16-dot faces serve only the 16-pixel cell they were drawn for.
    if (height == 16) {
        chain.push_back(
            {"Shinonome Mincho 16",
             {File(search.bitmapDir / "shnmk16min.pcf.gz", search.bitmapDir / "shnmk16minb.pcf.gz")},
             true,
             family});
        // Not marked as family even for a Mincho name: if this is the only face installed, the
        // requested one still counts as missing.
        chain.push_back(
            {"Shinonome 8x16",
             {File(search.bitmapDir / "shnm8x16r.pcf.gz", search.bitmapDir / "shnm8x16rb.pcf.gz")},
             true,
             false});
    }
    // Fontconfig is asked first; the fixed paths serve when it is turned off or does not know the
    // family.
    Candidate ipa{"IPA Mincho", {Fontconfig("IPAMincho", true)}, true, family};
    for (const auto& file : search.minchoFiles) ipa.where.push_back(File(file));
    chain.push_back(std::move(ipa));
    return chain;
}

// Takes no family flag, since PlanFor uses this chain only for Gothic names. At any height but 16
// the chain is the outline font alone.
std::vector<Candidate> GothicChain(const FontSearch& search, int height) {
    std::vector<Candidate> chain;
    if (height == 16) {
        chain.push_back({"Shinonome Gothic 16",
                         {File(search.bitmapDir / "shnmk16.pcf.gz", search.bitmapDir / "shnmk16b.pcf.gz")},
                         true,
                         true});
        chain.push_back(
            {"Shinonome 8x16",
             {File(search.bitmapDir / "shnm8x16r.pcf.gz", search.bitmapDir / "shnm8x16rb.pcf.gz")},
             true,
             false});
    }
    Candidate ipa{"IPA Gothic", {Fontconfig("IPAGothic", true)}, true, true};
    for (const auto& file : search.gothicFiles) ipa.where.push_back(File(file));
    chain.push_back(std::move(ipa));
    return chain;
}

// A single candidate, so only one of these places is ever used. The known files come before
// fontconfig, whose two entries accept any family and therefore have to stay last.
std::vector<Candidate> SansChain(const FontSearch& search) {
    Candidate sans{"", {}, false, true};
    for (const auto& family : search.sansFiles) sans.where.push_back(File(family.regular, family.bold));
    sans.where.push_back(Fontconfig("Helvetica", false));
    sans.where.push_back(Fontconfig("sans-serif", false));
    return {sans};
}

// What a face name comes to: the candidates in the order they are tried, and the two settings that
// hold for the font as a whole.
struct Plan {
    std::vector<Candidate> chain;
    bool fixedPitch = false;
    bool japaneseBytes = false;
};

Plan PlanFor(const std::string& name, const FontSearch& search, int height) {
    Plan plan;
    auto append = [&plan](std::vector<Candidate> more) {
        for (auto& c : more) plan.chain.push_back(std::move(c));
    };
    // A name with any byte outside ASCII counts as Japanese here. The Mincho and Gothic cases
    // below set the flag again because names such as "MS Mincho" are plain ASCII.
    plan.japaneseBytes =
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    switch (ClassifyFaceName(name)) {
        case FaceKind::kMincho:
            plan.fixedPitch = true;
            plan.japaneseBytes = true;
            append(MinchoChain(search, height, true));
            break;
        case FaceKind::kGothic:
            plan.fixedPitch = true;
            plan.japaneseBytes = true;
            append(GothicChain(search, height));
            // Mincho follows as a fallback, with family false, so opening one of its faces does
            // not count as having found the Gothic.
            append(MinchoChain(search, height, false));
            break;
        case FaceKind::kSans:
            append(SansChain(search));
            append(MinchoChain(search, height, false));
            break;
        case FaceKind::kOther:
            // The family must match here; otherwise fontconfig's substitute would pass for the
            // requested font and nothing would be reported.
            plan.chain.push_back({"", {Fontconfig(name, true)}, false, true});
            append(MinchoChain(search, height, false));
            break;
    }
    return plan;
}

// The player's face: used for every character it has. `problem` says why it cannot be.
FaceOpener OverrideOpener(const FontOverride& override, FaceStyle style, bool useFontconfig) {
    // Captures copies because the opener is stored in the font. It writes to problem without a
    // test, so the first OpenFace on this slot must pass a string.
    return [override, style, useFontconfig](FT_Library library,
                                            std::string* problem) -> std::unique_ptr<GlyphSource> {
        if (LooksLikeFontFile(override.setting)) {
            std::filesystem::path file = override.setting;
            std::string error;
            if (auto source = GlyphSource::Open(library, file, 0, style, "", &error)) return source;
            *problem = "font file \"" + override.setting + "\" (" + override.origin + ") cannot be used (" +
                       error + ")";
            return nullptr;
        }
        std::optional<FontconfigMatch> match;
        if (useFontconfig) match = MatchFamily(override.setting, style.bold);
        // Fontconfig's nearest match is refused when it is another family, so a mistyped name is
        // reported and not silently replaced.
        if (!match || !match->familyMatches) {
            *problem = "font \"" + override.setting + "\" (" + override.origin + ") is not installed";
            return nullptr;
        }
        std::string error;
        if (auto source = GlyphSource::Open(library, match->file, match->index, style, "", &error))
            return source;
        *problem = "font file \"" + match->file.string() + "\" of \"" + override.setting + "\" (" +
                   override.origin + ") cannot be used (" + error + ")";
        return nullptr;
    };
}

}  // namespace

// The spelling decides even when no such file exists, so a mistyped "fonts/my.ttf" is reported as
// a file that cannot be used and not as an unknown family.
bool LooksLikeFontFile(const std::string& setting) {
    if (setting.find('/') != std::string::npos) return true;
    if (IsRegularFile(setting)) return true;
    static constexpr std::string_view kExtensions[] = {".ttf", ".otf", ".ttc", ".otc", ".pcf",  ".gz",
                                                       ".bdf", ".pfb", ".pfa", ".t1",  ".woff", ".woff2"};
    std::string lower = LowerAscii(setting);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](std::string_view ext) {
        // The size test comes first so that the subtraction cannot wrap; it also means a bare
        // ".ttf" is not taken as a file.
        return lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0;
    });
}

FaceKind ClassifyFaceName(std::string_view utf8) {
    std::string name = LowerAscii(Trim(utf8));
    // Mincho is tested before Gothic, so a name that holds both words is Mincho.
    if (name.empty() || name.find("明朝") != std::string::npos || name.find("mincho") != std::string::npos)
        return FaceKind::kMincho;
    if (name.find("ゴシック") != std::string::npos || name.find("gothic") != std::string::npos)
        return FaceKind::kGothic;
    // These are compared whole, so "Arial" is sans while "Arial Black" goes to fontconfig under
    // its own name.
    if (name == "helv" || name == "helvetica" || name == "ms sans serif" || name == "arial")
        return FaceKind::kSans;
    return FaceKind::kOther;
}

std::unique_ptr<Font> OpenFont(const FontDesc& desc, const FontOverride& override, const FontSearch& search) {
    // The name is UTF-8 from here on, which the literals in ClassifyFaceName and the fontconfig
    // calls need.
    const std::string name = Trim(host::Cp932ToUtf8(desc.faceName));
    // No height asks for the usual one; the cell holds at most its own.
    const int height = desc.height > 0 ? std::min(desc.height, kGlyphCellHeight) : 16;
    // The height now lies between 1 and 24: 0 has become 16 and 40 has become 24. Only exactly 16
    // brings the bitmap faces into the plan.
    Plan plan = PlanFor(name, search, height);

    FaceStyle style;
    style.height = height;
    // Weights from 600 up count as bold, so there are only two weights from here on.
    style.bold = desc.weight >= 600;
    style.japaneseBytes = plan.japaneseBytes;

    std::vector<FaceOpener> openers;
    const bool hasOverride = !override.setting.empty();
    if (hasOverride) openers.push_back(OverrideOpener(override, style, search.useFontconfig));
    for (const Candidate& candidate : plan.chain) {
        // The candidate and style are copied into the opener, because the chain may call it while
        // drawing, long after the plan is gone.
        openers.push_back(
            [candidate, style, useFontconfig = search.useFontconfig](FT_Library library, std::string*) {
                return OpenCandidate(library, candidate, style, useFontconfig);
            });
    }
    // Candidate i sits in slot first + i: with an override, candidate 0 is slot 1.
    const std::size_t first = hasOverride ? 1 : 0;
    auto font = std::make_unique<ChainFont>(std::move(openers), plan.fixedPitch);

    std::string overrideProblem;
    // A slot is tried once, so this first call is the only one that can collect the reason for a
    // failure.
    if (hasOverride) font->OpenFace(0, &overrideProblem);

    // The family asked for, if any of its faces is installed; else the first face of the fallbacks.
    GlyphSource* used = nullptr;
    bool familyFound = false;
    // Fallbacks are skipped and the search ends at the first family face, which leaves the later
    // files unopened until a character needs them. The null problem is fine because candidate
    // openers ignore it.
    for (std::size_t i = 0; i < plan.chain.size() && !familyFound; ++i) {
        if (!plan.chain[i].family) continue;
        if (GlyphSource* source = font->OpenFace(first + i, nullptr)) {
            used = source;
            familyFound = true;
        }
    }
    // Slots tried above simply return their stored result, so only the fallbacks are really opened
    // here.
    for (std::size_t i = 0; i < plan.chain.size() && !used; ++i) used = font->OpenFace(first + i, nullptr);

    // Reaching this with no open face means every slot has been tried, since both loops ran to
    // their end.
    if (!font->AnyFaceOpen()) {
        std::string missing;
        for (const Candidate& candidate : plan.chain) {
            std::string label = candidate.label.empty() ? "\"" + name + "\"" : candidate.label;
            // The 8x16 face and others may stand in a plan twice, as with Gothic followed by
            // Mincho; the message names a label once.
            if (missing.find(label) != std::string::npos) continue;
            missing += missing.empty() ? label : ", " + label;
        }
        if (!overrideProblem.empty()) missing += "; " + overrideProblem;
        SayOnce("tavro: no font is installed to draw \"" + name + "\" (none of " + missing +
                "); message text will not show; install the fonts with: " + kInstallHint);
        return std::make_unique<NullFont>();
    }
    // used is null when only the player's face opened; the font then describes whatever it has
    // open.
    const std::string instead = used ? used->Describe() : font->Describe();
    if (!overrideProblem.empty())
        SayOnce("tavro: " + overrideProblem + "; using " + instead,
                "override " + override.setting + " " + name);
    // The key leaves out the weight and the replacement, so regular and bold requests for one
    // missing name give a single message.
    if (!familyFound && used)
        SayOnce("tavro: font \"" + name + "\" is not installed; using " + instead, "missing " + name);
    return font;
}

}  // namespace tavro::platform::fonts
