/*
 * Turns assembler source into the bytes of one script buffer, or into a list of errors. One object
 * carries the work through three passes that must run in order and share its members. Parsing
 * splits lines into tokens, pulls in included files in place, and collects statements and symbols
 * with unevaluated expressions. Layout emits bytes in source order, which gives labels their
 * addresses, and leaves zeroes plus a fixup where a value belongs; strings written as operands
 * wait in a pool until they are placed. The last pass evaluates the fixups and patches the bytes,
 * so operands may refer to labels further on.
 */
#include "tools/script/assembler.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/script/command_table.h"
#include "engine/script/scramble.h"
#include "platform/host/cp932.h"
#include "tools/script/text_codes.h"

namespace tavro::tools {

std::string FormatDiagnostic(const Diagnostic& diagnostic) {
    std::ostringstream out;
    out << diagnostic.file;
    if (diagnostic.line > 0) out << ':' << diagnostic.line;
    out << ": error: " << diagnostic.message;
    return out.str();
}

namespace {

// A source file's text; nullopt when it cannot be read or is a folder (which a stream would read as
// empty).
std::optional<std::string> ReadSourceFile(const std::string& path) {
    // The overload with an error code does not throw. A path that cannot be examined counts as no
    // folder here, and opening it below then decides.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    // Binary mode hands over carriage returns unchanged; Lex skips them as blanks, so both kinds
    // of line ending work.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Copying an empty file sets the fail flag of `text`, not of `in`, so an empty source is
    // returned as an empty string and not as a read failure.
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

namespace {

// The main file has depth 0, so a chain may hold the main file and 16 files below it.
constexpr int kMaxIncludeDepth = 16;
// Bounds the work a source can ask for through includes.
constexpr int kMaxIncludes = 256;
// Counts nested parentheses and signs while parsing, which bounds the recursion of ParseTerm. Eval
// allows four times this, because it also descends through sums and through constants that name
// other constants.
constexpr int kMaxExpressionDepth = 64;
// Errors past this number are dropped without a note, so a list of exactly 100 may be incomplete.
constexpr std::size_t kMaxErrors = 100;

// The cast matters: std::tolower is undefined for negative values, which a plain char can have for
// the bytes of UTF-8 text.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Subtracting from an unsigned zero gives the magnitude without signed overflow, even for the
// smallest 64-bit number. For example -40000 becomes "-0x9C40".
std::string Hex(int64_t value) {
    std::ostringstream out;
    // A negative number is shown with its sign, not as the 64 bits it is held in.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    out << (value < 0 ? "-0x" : "0x") << std::hex << std::uppercase << magnitude;
    return out.str();
}

// ---- Tokens ----------------------------------------------------------------------------------------

enum class TokenKind : uint8_t {
    // Also covers the form outer@inner, which is lexed as one name.
    kIdent,
    kLocal,      // @name, a label local to the last plain label
    kDirective,  // .name, kept in small letters
    kNumber,
    kString,
    kComma,
    kColon,
    kLBracket,
    kRBracket,
    kPlus,
    kMinus,
    kLParen,
    kRParen,
    kEquals,
};

// A source string is literal text with brace groups in it; a group keeps its inside for the text encoder.
struct StringPiece {
    // When true, `text` is the raw inside of a brace group and is not lexed until EncodeString.
    // When false, it is literal text with its escapes already replaced.
    bool code = false;
    std::string text;
};

// `text` is the spelling used in messages and, for names, the name itself. `number` is set for
// kNumber alone and `pieces` for kString alone; a string token leaves `text` empty.
struct Token {
    TokenKind kind;
    std::string text;
    int64_t number = 0;
    std::vector<StringPiece> pieces;
};

bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Splits one line into tokens; the error text is set when it returns nullopt.
std::optional<std::vector<Token>> Lex(std::string_view line, std::string& error) {
    // An empty or pure comment line gives an empty vector, which differs from the nullopt of a
    // faulty line.
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        // Comment marks are looked for between tokens. The string branch below consumes its text
        // whole, so a ';' or "//" within quotes is kept. A single '/' ends up as an unexpected
        // character.
        if (c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) break;
        if (c == '"') {
            Token token{TokenKind::kString, {}, 0, {}};
            StringPiece literal;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char s = line[i];
                if (s == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (s == '\\') {
                    // A backslash as the last character of the line leaves `closed` false, so it
                    // is reported below as a string that is not closed.
                    if (i + 1 >= line.size()) break;
                    char e = line[i + 1];
                    if (e != '"' && e != '\\' && e != '{' && e != '}') {
                        error = std::string("unknown escape \\") + e + " (escapes are \\\" \\\\ \\{ \\})";
                        return std::nullopt;
                    }
                    literal.text += e;
                    i += 2;
                    continue;
                }
                if (s == '{') {
                    // A group ends at the first '}' and knows no escapes. That brace must come
                    // before the next quote, or the group would swallow the end of the string. For
                    // example "ab{5}c" gives three pieces: literal ab, code 5, literal c.
                    std::size_t close = line.find('}', i + 1);
                    std::size_t quote = line.find('"', i + 1);
                    if (close == std::string_view::npos ||
                        (quote != std::string_view::npos && quote < close)) {
                        error =
                            "a '{' in a string opens a text code and needs its '}' (write \\{ for a brace)";
                        return std::nullopt;
                    }
                    // Empty literals are not stored, so "" has no pieces at all, and Include
                    // relies on that to refuse an empty file name. The assignment after the move
                    // gives the next stretch of text a fresh start.
                    if (!literal.text.empty()) token.pieces.push_back(std::move(literal));
                    literal = StringPiece{};
                    token.pieces.push_back(StringPiece{true, std::string(line.substr(i + 1, close - i - 1))});
                    i = close + 1;
                    continue;
                }
                if (s == '}') {
                    error = "a '}' in a string is written \\}";
                    return std::nullopt;
                }
                literal.text += s;
                ++i;
            }
            if (!closed) {
                error = "string not closed";
                return std::nullopt;
            }
            if (!literal.text.empty()) token.pieces.push_back(std::move(literal));
            tokens.push_back(std::move(token));
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t start = i;
            int base = 10;
            if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
                base = 16;
                i += 2;
            } else if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'b' || line[i + 1] == 'B')) {
                base = 2;
                i += 2;
            }
            std::size_t digitsStart = i;
            int64_t value = 0;
            // Reads all name characters and not just digits, so that 12ab is one bad number in the
            // message instead of a number followed by a name.
            while (i < line.size() && IsIdentChar(line[i])) {
                char d = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
                int digit = -1;
                if (d >= '0' && d <= '9') digit = d - '0';
                if (d >= 'a' && d <= 'f') digit = d - 'a' + 10;
                // Covers letters beyond f and '_' (digit stays -1) as well as digits too high for
                // the base, such as the 2 in 0b12.
                if (digit < 0 || digit >= base) {
                    error = "bad number '" + std::string(line.substr(start, i + 1 - start)) + "'";
                    return std::nullopt;
                }
                value = value * base + digit;
                // Testing after each digit keeps the arithmetic within 64 bits: the value is at
                // most 2^40 before a step, so the largest step, times 16 plus 15, stays far below
                // the limit of int64_t.
                if (value > (int64_t{1} << 40)) {
                    error = "number too large";
                    return std::nullopt;
                }
                ++i;
            }
            // Can be true just for a bare 0x or 0b, since a decimal number starts with at least
            // one digit.
            if (i == digitsStart) {
                error = "bad number '" + std::string(line.substr(start, i - start)) + "'";
                return std::nullopt;
            }
            tokens.push_back(
                Token{TokenKind::kNumber, std::string(line.substr(start, i - start)), value, {}});
            continue;
        }
        // '@' and '.' open a name when a letter or '_' follows directly. Otherwise they fall
        // through to the switch and are refused as unexpected characters.
        if (IsIdentStart(c) || ((c == '@' || c == '.') && i + 1 < line.size() && IsIdentStart(line[i + 1]))) {
            std::size_t start = i;
            ++i;
            while (i < line.size() && IsIdentChar(line[i])) ++i;
            // outer@inner names a local label from anywhere.
            if (c != '.' && c != '@' && i + 1 < line.size() && line[i] == '@' && IsIdentStart(line[i + 1])) {
                ++i;
                while (i < line.size() && IsIdentChar(line[i])) ++i;
            }
            // The leading '@' or '.' stays in the text. For a local name this lets the scope and
            // the text be joined into the same spelling that outer@inner has.
            std::string text(line.substr(start, i - start));
            TokenKind kind = c == '@'   ? TokenKind::kLocal
                             : c == '.' ? TokenKind::kDirective
                                        : TokenKind::kIdent;
            // Directives are compared in small letters later. Names of labels and constants keep
            // their case, so Loop and loop are two symbols.
            if (kind == TokenKind::kDirective) text = Lower(text);
            tokens.push_back(Token{kind, std::move(text), 0, {}});
            continue;
        }
        TokenKind kind;
        switch (c) {
            case ',':
                kind = TokenKind::kComma;
                break;
            case ':':
                kind = TokenKind::kColon;
                break;
            case '[':
                kind = TokenKind::kLBracket;
                break;
            case ']':
                kind = TokenKind::kRBracket;
                break;
            case '+':
                kind = TokenKind::kPlus;
                break;
            case '-':
                kind = TokenKind::kMinus;
                break;
            case '(':
                kind = TokenKind::kLParen;
                break;
            case ')':
                kind = TokenKind::kRParen;
                break;
            case '=':
                kind = TokenKind::kEquals;
                break;
            default:
                error = std::string("unexpected character '") + c + "'";
                return std::nullopt;
        }
        tokens.push_back(Token{kind, std::string(1, c), 0, {}});
        ++i;
    }
    return tokens;
}

// ---- Expressions -----------------------------------------------------------------------------------

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

// A node of an expression tree, built while parsing and evaluated later because labels have no
// address yet. Nodes are immutable once shared. kAdd and kSub use both children, kNeg uses `left`
// alone, and kSymbol looks `symbol` up when it is evaluated.
struct Expr {
    enum class Op : uint8_t { kNumber, kSymbol, kPool, kAdd, kSub, kNeg };
    Op op = Op::kNumber;
    int64_t number = 0;  // the value, or the pool entry's index
    std::string symbol;
    ExprPtr left, right;
};

ExprPtr MakeNumber(int64_t value) {
    auto e = std::make_shared<Expr>();
    e->number = value;
    return e;
}

// `file` is an index into the assembler's files_ and `line` counts from 1.
struct Location {
    int file = 0;
    int line = 0;
};

// Reads expressions and operands from the tokens of one line.
class TokenReader {
  public:
    // The tokens are held by reference and must outlive the reader; the scope is copied, so later
    // labels do not affect names read here.
    TokenReader(const std::vector<Token>& tokens, std::size_t pos, std::string scope)
        : tokens_(tokens), pos_(pos), scope_(std::move(scope)) {}

    bool AtEnd() const { return pos_ >= tokens_.size(); }
    // Returns null past the end, which lets PeekIs look ahead without a bounds check of its own.
    const Token* Peek(std::size_t ahead = 0) const {
        return pos_ + ahead < tokens_.size() ? &tokens_[pos_ + ahead] : nullptr;
    }
    bool PeekIs(TokenKind kind, std::size_t ahead = 0) const {
        const Token* t = Peek(ahead);
        return t != nullptr && t->kind == kind;
    }
    // Does not test for the end; callers peek first.
    const Token& Take() { return tokens_[pos_++]; }
    std::size_t pos() const { return pos_; }

    // A local name @x belongs to the plain label above it.
    std::string SymbolName(const Token& token) const {
        // Under the label main, @loop becomes main@loop, the key that writing main@loop elsewhere
        // also gives. Before the first plain label the scope is empty and the key is just @loop.
        return token.kind == TokenKind::kLocal ? scope_ + token.text : token.text;
    }

    ExprPtr ParseExpr(std::string& error) { return ParseSum(error, 0); }

    // V[n] and S[n] are written with the letter in either case.
    bool PeekRegister(char letter) const {
        // `letter` must be given in small form. The bracket has to follow the letter, so a symbol
        // that happens to be named V or S can still be used in an expression.
        const Token* t = Peek();
        return t != nullptr && t->kind == TokenKind::kIdent && t->text.size() == 1 &&
               std::tolower(static_cast<unsigned char>(t->text[0])) == letter &&
               PeekIs(TokenKind::kLBracket, 1);
    }

    // The expression inside V[...] or S[...].
    ExprPtr ParseRegister(std::string& error) {
        // Skips the letter and the '['. PeekRegister must have returned true just before, since
        // nothing is checked here.
        pos_ += 2;
        ExprPtr e = ParseExpr(error);
        if (!e) return nullptr;
        if (!PeekIs(TokenKind::kRBracket)) {
            error = "']' expected";
            return nullptr;
        }
        ++pos_;
        return e;
    }

  private:
    ExprPtr ParseSum(std::string& error, int depth) {
        ExprPtr left = ParseTerm(error, depth);
        if (!left) return nullptr;
        // Each new node takes the tree so far as its left child, so 10 - 3 - 2 is (10 - 3) - 2 =
        // 5. Terms of one sum share a parse depth, but the tree grows one level to the left per
        // operator, and that counts against the limit in Eval.
        while (PeekIs(TokenKind::kPlus) || PeekIs(TokenKind::kMinus)) {
            bool plus = Take().kind == TokenKind::kPlus;
            ExprPtr right = ParseTerm(error, depth);
            if (!right) return nullptr;
            auto e = std::make_shared<Expr>();
            e->op = plus ? Expr::Op::kAdd : Expr::Op::kSub;
            e->left = left;
            e->right = right;
            left = e;
        }
        return left;
    }

    ExprPtr ParseTerm(std::string& error, int depth) {
        // Nested signs and parentheses recurse with a raised depth; without this bound a long run
        // of '(' or '-' could exhaust the stack.
        if (depth > kMaxExpressionDepth) {
            error = "expression nested too deeply";
            return nullptr;
        }
        const Token* t = Peek();
        if (t == nullptr) {
            error = "value expected";
            return nullptr;
        }
        switch (t->kind) {
            case TokenKind::kNumber:
                ++pos_;
                return MakeNumber(t->number);
            case TokenKind::kIdent:
            case TokenKind::kLocal: {
                ++pos_;
                auto e = std::make_shared<Expr>();
                e->op = Expr::Op::kSymbol;
                e->symbol = SymbolName(*t);
                return e;
            }
            case TokenKind::kMinus:
            case TokenKind::kPlus: {
                // A sign applies to the one term after it, so -2 + 5 is 3. A plus adds no node and
                // simply returns the inner term.
                bool minus = t->kind == TokenKind::kMinus;
                ++pos_;
                ExprPtr inner = ParseTerm(error, depth + 1);
                if (!inner || !minus) return inner;
                auto e = std::make_shared<Expr>();
                e->op = Expr::Op::kNeg;
                e->left = inner;
                return e;
            }
            case TokenKind::kLParen: {
                ++pos_;
                ExprPtr inner = ParseSum(error, depth + 1);
                if (!inner) return nullptr;
                if (!PeekIs(TokenKind::kRParen)) {
                    error = "')' expected";
                    return nullptr;
                }
                ++pos_;
                return inner;
            }
            case TokenKind::kString:
                error = "a string is not allowed here";
                return nullptr;
            default:
                error = "value expected before '" + t->text + "'";
                return nullptr;
        }
    }

    const std::vector<Token>& tokens_;
    std::size_t pos_;
    std::string scope_;
};

// ---- Statements ------------------------------------------------------------------------------------

struct Operand {
    // The kind tells which member counts: kString uses `pieces` and leaves `expr` null, the others
    // have a non-null `expr`. For kVariable and kSlot that is the expression between the brackets.
    enum class Kind : uint8_t { kExpr, kVariable, kSlot, kString };
    Kind kind = Kind::kExpr;
    ExprPtr expr;
    std::vector<StringPiece> pieces;
};

// One unit of work for Layout, kept in source order. A label uses `name`, a command uses
// `command`, which points into the command table, and a directive uses `name`. The scope is stored
// because the assembler's current scope has moved on by the time strings are encoded.
struct Statement {
    enum class Kind : uint8_t { kLabel, kCommand, kDirective };
    Kind kind = Kind::kLabel;
    Location loc;
    std::string name;  // label name, or directive with its dot
    const CommandInfo* command = nullptr;
    std::vector<Operand> operands;
    std::string scope;  // for local names inside text codes
};

// Labels and constants share one name space. A label has no value until Layout reaches it. A
// constant carries its expression from the start and gets its value the first time Eval computes
// it without error.
struct Symbol {
    enum class Kind : uint8_t { kLabel, kConstant };
    Kind kind = Kind::kLabel;
    Location loc;
    std::optional<int64_t> value;
    ExprPtr expr;
    // True while Eval is working out this constant, which is how a circular definition is noticed.
    bool evaluating = false;
};

// A word or byte whose value is known only when every label is placed.
struct Fixup {
    // A position in the output, or relative to a separately encoded string until AppendEncoded
    // shifts it.
    std::size_t pos = 0;
    uint8_t size = 2;
    ExprPtr expr;
    int64_t adjust = 0;  // added after the range check: -1 for an offset that names a name
    // The default range takes a word written either as signed or as unsigned, so -1 and 65535 are
    // both accepted and store the same bits.
    int64_t min = -32768;
    int64_t max = 65535;
    std::string what;
    Location loc;
};

// A string written as an operand, placed with the next .pool or at the end.
struct PoolEntry {
    // Holds the zero terminator too, which PlaceOperand appends after encoding.
    std::vector<uint8_t> bytes;
    std::vector<Fixup> fixups;  // positions relative to the entry
    bool isName = false;
    Location loc;
};

// The number of single-character insertions, deletions and replacements that turn one word into
// the other, ignoring letter case. One row of the usual table is enough: row[j] is the distance
// between the part of `a` read so far and the first j characters of `b`.
int EditDistance(std::string_view a, std::string_view b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // row[j] is about to be overwritten, but the next column needs its old value as its
            // diagonal neighbour, hence the copy. For "ab" against "b", the row goes 0 1, then 1
            // 1, then 2 1, so the distance is 1.
            int above = row[j];
            int cost = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                               std::tolower(static_cast<unsigned char>(b[j - 1]))
                           ? 0
                           : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Gives the end of the sentence that PlaceOperand begins with "operand 1 of ... is", so the
// phrases must fit after "is".
std::string DescribeKind(OperandKind kind) {
    switch (kind) {
        case OperandKind::kImmediate:
            return "a number";
        case OperandKind::kVariable:
            return "a variable V[n]";
        case OperandKind::kSlot:
            return "a string slot S[n]";
        case OperandKind::kOffset:
            return "an offset (a label or a number)";
        case OperandKind::kName:
            return "a name (a string, or the label of a .name)";
        case OperandKind::kText:
            return "a text (a string, or the label of a .text)";
        case OperandKind::kUnused:
            return "an unused number";
    }
    return "an operand";
}

// Serves one Run: buffers, symbols and errors are neither cleared nor restored, so a second source
// needs a new object.
class Assembler {
  public:
    // Keys are in small letters because commands are matched regardless of case. If two entries
    // had the same name, emplace would keep the first.
    explicit Assembler(const AssembleOptions& options) : options_(options) {
        for (const CommandInfo& info : kCommands) commandsByName_.emplace(Lower(info.name), &info);
    }

    AssembleResult Run(std::string_view source, const std::string& fileName) {
        // Every phase runs even after errors, so that one run reports every faulty line it can.
        includeStack_.push_back(std::filesystem::path(fileName).lexically_normal().string());
        ParseFile(source, fileName, 0);
        // Must finish, including the last flush of the pool, before Resolve runs. Resolve needs
        // the addresses of labels and pooled strings, and the zeroed bytes it overwrites must
        // exist.
        Layout();
        Resolve();
        AssembleResult result;
        result.buffer = buffer_;
        result.errors = std::move(errors_);
        // With errors the result has a buffer number and the messages but no bytes, labels or
        // lines. This matters because failed statements were left out, so the addresses behind
        // them would be wrong.
        if (!result.ok()) return result;
        result.bytes = std::move(out_);
        if (options_.scramble)
            ScrambleBytes(result.bytes.data(), result.bytes.size(), options_.scrambleAmount);
        // Constants are left out, since they have a value but no place in the script.
        for (const auto& [name, symbol] : symbols_) {
            if (symbol.kind == Symbol::Kind::kLabel && symbol.value) {
                result.labels.push_back(LabelAddress{name, static_cast<uint16_t>(*symbol.value)});
            }
        }
        // The map yields labels in name order and the sort is stable, so labels at the same
        // address come out sorted by name.
        std::stable_sort(result.labels.begin(), result.labels.end(),
                         [](const LabelAddress& a, const LabelAddress& b) { return a.address < b.address; });
        result.files = files_;
        result.lines = std::move(lines_);
        return result;
    }

    void Error(const Location& loc, std::string message) {
        // The cap keeps a badly broken source from building an endless list. The passes go on
        // regardless, and the stored errors still make the run fail.
        if (errors_.size() >= kMaxErrors) return;
        errors_.push_back(
            Diagnostic{files_[static_cast<std::size_t>(loc.file)], loc.line, std::move(message)});
    }

  private:
    std::optional<std::string> ReadSource(const std::string& path) {
        // A supplied reader replaces the disk completely; there is no fallback to ReadSourceFile
        // when it returns nothing.
        if (options_.readFile) return options_.readFile(path);
        return ReadSourceFile(path);
    }

    // ---- Parsing --------------------------------------------------------------------------------

    void ParseFile(std::string_view source, const std::string& fileName, int depth) {
        // Each inclusion gets its own index, so a file included twice is listed twice.
        int file = static_cast<int>(files_.size());
        files_.push_back(fileName);
        // Some editors begin a UTF-8 file with a byte-order mark.
        if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
        // Local to one file, so a line of strings at the top of an included file cannot continue a
        // string of the including file.
        std::optional<std::size_t> lastStatement;
        int lineNumber = 0;
        std::size_t start = 0;
        // The comparison includes the end, so text after the last newline, and an empty source,
        // still form a line. For "a\n" that is an empty second line, which ParseLine ignores.
        // After the last line `start` is one past the size and the loop ends.
        while (start <= source.size()) {
            std::size_t end = source.find('\n', start);
            if (end == std::string_view::npos) end = source.size();
            ++lineNumber;
            ParseLine(source.substr(start, end - start), Location{file, lineNumber}, depth, lastStatement);
            start = end + 1;
        }
    }

    // Tries the forms in a fixed order: a continued string, NAME = value, any number of labels,
    // then at most one directive or command. `last` is an index and not a pointer because
    // statements_ reallocates as it grows.
    void ParseLine(std::string_view line, const Location& loc, int depth, std::optional<std::size_t>& last) {
        std::string error;
        std::optional<std::vector<Token>> lexed = Lex(line, error);
        if (!lexed) {
            Error(loc, error);
            return;
        }
        const std::vector<Token>& tokens = *lexed;
        // Returns before `last` is touched, so blank and comment lines may stand between a string
        // and the lines that continue it.
        if (tokens.empty()) return;

        // A line of strings alone goes on with the string that ended the line before.
        if (std::all_of(tokens.begin(), tokens.end(),
                        [](const Token& t) { return t.kind == TokenKind::kString; })) {
            Operand* previous = nullptr;
            if (last && !statements_[*last].operands.empty() &&
                statements_[*last].operands.back().kind == Operand::Kind::kString) {
                previous = &statements_[*last].operands.back();
            }
            if (previous == nullptr) {
                Error(loc,
                      "a line of strings goes on with a string that ends the line before, and there is none");
                return;
            }
            for (const Token& t : tokens) {
                // The pieces are joined with nothing between them: "ab" followed by a line "cd" is
                // the same as "abcd".
                previous->pieces.insert(previous->pieces.end(), t.pieces.begin(), t.pieces.end());
            }
            return;
        }

        std::size_t pos = 0;
        // NAME = value
        if (tokens.size() >= 2 && tokens[0].kind == TokenKind::kIdent &&
            tokens[1].kind == TokenKind::kEquals) {
            // Tested before labels, so this form needs the line to itself. The .equ form is
            // handled after the label loop and may follow a label.
            DefineConstant(tokens, 2, tokens[0].text, loc);
            last.reset();
            return;
        }
        while (pos + 1 < tokens.size() &&
               (tokens[pos].kind == TokenKind::kIdent || tokens[pos].kind == TokenKind::kLocal) &&
               tokens[pos + 1].kind == TokenKind::kColon) {
            const Token& t = tokens[pos];
            std::string name = t.kind == TokenKind::kLocal ? scope_ + t.text : t.text;
            // Done even when the label turns out to be a duplicate, so the local names below it
            // still attach to it and do not cause misleading errors of their own.
            if (t.kind == TokenKind::kIdent) scope_ = t.text;
            // A duplicate gets no statement. Otherwise Layout would reach it later and overwrite
            // the address of the first definition.
            if (DefineSymbol(name, Symbol{Symbol::Kind::kLabel, loc, std::nullopt, nullptr, false})) {
                Statement s;
                s.kind = Statement::Kind::kLabel;
                s.loc = loc;
                s.name = name;
                statements_.push_back(std::move(s));
            }
            pos += 2;
        }
        // Cleared before the rest of the line is examined, so a line that fails, or holds labels
        // alone, leaves nothing to continue.
        last.reset();
        if (pos >= tokens.size()) return;

        const Token& head = tokens[pos];
        if (head.kind == TokenKind::kDirective) {
            if (head.text == ".equ") {
                // Handled here and not through ParseOperands because the first part is a name
                // being defined, not a value. A missing value after the comma is left to
                // DefineConstant to report.
                if (pos + 2 >= tokens.size() || tokens[pos + 1].kind != TokenKind::kIdent ||
                    tokens[pos + 2].kind != TokenKind::kComma) {
                    Error(loc, ".equ is written .equ NAME, value");
                    return;
                }
                DefineConstant(tokens, pos + 3, tokens[pos + 1].text, loc);
                return;
            }
            Statement s;
            s.kind = Statement::Kind::kDirective;
            s.loc = loc;
            s.name = head.text;
            s.scope = scope_;
            // A faulty line is reported and leaves no statement. Whether a directive's name is
            // known is not checked here but in PlaceDirective.
            if (!ParseOperands(tokens, pos + 1, s, loc)) return;
            // Carried out at once, so the statements of the included file enter the list at this
            // point. Layout then sees one flat sequence.
            if (s.name == ".include") {
                Include(s, depth);
                return;
            }
            statements_.push_back(std::move(s));
            last = statements_.size() - 1;
            return;
        }
        if (head.kind != TokenKind::kIdent) {
            Error(loc, "a command, a directive or a label expected at '" + head.text + "'");
            return;
        }
        auto found = commandsByName_.find(Lower(head.text));
        if (found == commandsByName_.end()) {
            Error(loc, "unknown command '" + head.text + "'" + Suggest(head.text));
            return;
        }
        Statement s;
        s.kind = Statement::Kind::kCommand;
        s.loc = loc;
        s.command = found->second;
        s.scope = scope_;
        if (!ParseOperands(tokens, pos + 1, s, loc)) return;
        statements_.push_back(std::move(s));
        last = statements_.size() - 1;
    }

    std::string Suggest(const std::string& word) const {
        std::string best;
        // Starting at 3 limits suggestions to names at a distance of 1 or 2. On a tie the strict
        // comparison keeps the command that comes first in the table.
        int bestDistance = 3;
        for (const CommandInfo& info : kCommands) {
            int d = EditDistance(word, info.name);
            if (d < bestDistance) {
                bestDistance = d;
                best = std::string(info.name);
            }
        }
        return best.empty() ? std::string() : " (did you mean " + best + "?)";
    }

    // Appends to the statement as it goes and returns false after reporting one error. The caller
    // must then drop the statement, since its operand list is incomplete. No operands at all is
    // accepted here; the counts are checked when placing.
    bool ParseOperands(const std::vector<Token>& tokens, std::size_t pos, Statement& s, const Location& loc) {
        TokenReader reader(tokens, pos, scope_);
        if (reader.AtEnd()) return true;
        while (true) {
            Operand op;
            std::string error;
            if (reader.PeekIs(TokenKind::kString)) {
                op.kind = Operand::Kind::kString;
                // Strings side by side without a comma form one operand, just as those on
                // continued lines do.
                while (reader.PeekIs(TokenKind::kString)) {
                    const Token& t = reader.Take();
                    op.pieces.insert(op.pieces.end(), t.pieces.begin(), t.pieces.end());
                }
            } else if (reader.PeekRegister('v') || reader.PeekRegister('s')) {
                // A register is an operand by itself. In V[1]+2 the expression ends at the ']' and
                // the '+' is refused below for want of a comma.
                op.kind = reader.PeekRegister('v') ? Operand::Kind::kVariable : Operand::Kind::kSlot;
                op.expr = reader.ParseRegister(error);
            } else {
                op.expr = reader.ParseExpr(error);
            }
            if (op.kind != Operand::Kind::kString && !op.expr) {
                Error(loc, "operand " + std::to_string(s.operands.size() + 1) + ": " + error);
                return false;
            }
            s.operands.push_back(std::move(op));
            if (reader.AtEnd()) return true;
            if (!reader.PeekIs(TokenKind::kComma)) {
                Error(loc, "',' expected before '" + reader.Peek()->text + "'");
                return false;
            }
            reader.Take();
            if (reader.AtEnd()) {
                Error(loc, "operand expected after ','");
                return false;
            }
        }
    }

    bool DefineSymbol(const std::string& name, Symbol symbol) {
        // The symbol is copied, not moved, because its location is still needed for the message.
        // When the name is taken the existing entry stays as it was.
        auto [it, inserted] = symbols_.emplace(name, symbol);
        if (!inserted) {
            const Symbol& old = it->second;
            Error(symbol.loc, "'" + name + "' is already defined at " +
                                  files_[static_cast<std::size_t>(old.loc.file)] + ":" +
                                  std::to_string(old.loc.line));
            return false;
        }
        return true;
    }

    void DefineConstant(const std::vector<Token>& tokens, std::size_t pos, const std::string& name,
                        const Location& loc) {
        // Compared without regard to case, like commands themselves, although symbols are
        // otherwise case-sensitive. Both the '=' form and .equ pass through this check; labels do
        // not.
        if (commandsByName_.count(Lower(name)) != 0) {
            Error(loc, "'" + name + "' is a command name");
            return;
        }
        TokenReader reader(tokens, pos, scope_);
        std::string error;
        ExprPtr e = reader.ParseExpr(error);
        if (!e) {
            Error(loc, "constant '" + name + "': " + error);
            return;
        }
        if (!reader.AtEnd()) {
            Error(loc, "constant '" + name + "': unexpected '" + reader.Peek()->text + "'");
            return;
        }
        // The expression is stored unevaluated, so a constant may name labels and constants
        // defined further on. Errors such as an unknown name appear when something uses the
        // constant.
        DefineSymbol(name, Symbol{Symbol::Kind::kConstant, loc, std::nullopt, e, false});
    }

    void Include(const Statement& s, int depth) {
        // The name has to be a single literal piece. That refuses an empty string, a brace group,
        // and a name continued by further string tokens on the line.
        if (s.operands.size() != 1 || s.operands[0].kind != Operand::Kind::kString ||
            s.operands[0].pieces.size() != 1 || s.operands[0].pieces[0].code) {
            Error(s.loc, ".include takes one file name in quotes");
            return;
        }
        if (depth + 1 > kMaxIncludeDepth) {
            Error(s.loc, ".include nested more than " + std::to_string(kMaxIncludeDepth) + " deep");
            return;
        }
        // Counts inclusions over the whole run and is never lowered. The depth limit alone would
        // not do: files that each include two others double the work at each level.
        if (++includes_ > kMaxIncludes) {
            Error(s.loc, "more than " + std::to_string(kMaxIncludes) + " files included");
            return;
        }
        std::filesystem::path including(files_[static_cast<std::size_t>(s.loc.file)]);
        // The name is relative to the folder of the file holding the directive, not to the working
        // directory. An absolute name replaces the folder, as the path operator defines.
        std::filesystem::path path = including.parent_path() / s.operands[0].pieces[0].text;
        std::string name = path.lexically_normal().string();
        // The stack holds just the files being read at this moment, so including a file twice in a
        // row is allowed. Names are compared in normalised form, so that a/../b is recognised as
        // b.
        if (std::find(includeStack_.begin(), includeStack_.end(), name) != includeStack_.end()) {
            Error(s.loc, "'" + name + "' includes itself");
            return;
        }
        std::optional<std::string> text = ReadSource(name);
        if (!text) {
            Error(s.loc, "cannot read included file '" + name + "'");
            return;
        }
        // The included file starts with the scope of the including one and may change it with its
        // own labels. Restoring it lets local names after the directive still belong to the label
        // above it.
        std::string savedScope = scope_;
        includeStack_.push_back(name);
        ParseFile(*text, name, depth + 1);
        includeStack_.pop_back();
        scope_ = savedScope;
    }

    // ---- Values ---------------------------------------------------------------------------------

    // `final` is false while placing: a label further on has no address yet.
    std::optional<int64_t> Eval(const Expr& e, const Location& loc, bool final, int depth = 0) {
        // Counts both levels of the tree and steps from one constant to the next, so it bounds the
        // recursion for a long sum as well as for a long chain of constants.
        if (depth > 4 * kMaxExpressionDepth) {
            Error(loc, "constants nested too deeply");
            return std::nullopt;
        }
        switch (e.op) {
            case Expr::Op::kNumber:
                return e.number;
            case Expr::Op::kPool: {
                // An index into pool_ and poolAddress_. The address is set by FlushPool, so it is
                // absent while the string is still waiting.
                const auto& address = poolAddress_[static_cast<std::size_t>(e.number)];
                if (!address) Error(loc, "inline string used before it is placed");
                return address;
            }
            case Expr::Op::kNeg: {
                auto v = Eval(*e.left, loc, final, depth + 1);
                if (!v) return std::nullopt;
                return -*v;
            }
            case Expr::Op::kAdd:
            case Expr::Op::kSub: {
                auto a = Eval(*e.left, loc, final, depth + 1);
                if (!a) return std::nullopt;
                auto b = Eval(*e.right, loc, final, depth + 1);
                if (!b) return std::nullopt;
                return e.op == Expr::Op::kAdd ? *a + *b : *a - *b;
            }
            case Expr::Op::kSymbol:
                break;
        }
        auto it = symbols_.find(e.symbol);
        if (it == symbols_.end()) {
            Error(loc, "unknown label or constant '" + e.symbol + "'");
            return std::nullopt;
        }
        Symbol& symbol = it->second;
        // A constant is worked out once and then reused. A value found while placing stays right
        // in the last pass, because the labels it rests on already had their final address.
        if (symbol.value) return symbol.value;
        if (symbol.kind == Symbol::Kind::kLabel) {
            // Both passes arrive here for a label without a value. While placing, the usual cause
            // is a size that depends on a label further on, which cannot work because that label's
            // address depends on the size.
            Error(loc, final
                           ? "label '" + e.symbol + "' has no address"
                           : "label '" + e.symbol + "' comes later; a size or position cannot depend on it");
            return std::nullopt;
        }
        if (symbol.evaluating) {
            Error(loc, "constant '" + e.symbol + "' is defined in terms of itself");
            return std::nullopt;
        }
        // With A = B and B = A, evaluating A marks A, moves on to B, marks it, and meets A still
        // marked, so the loop is reported. The mark is cleared on failure too, so a later use gets
        // its own diagnosis.
        symbol.evaluating = true;
        auto v = Eval(*symbol.expr, loc, final, depth + 1);
        symbol.evaluating = false;
        // Keep the value only when nothing failed, so that a later use reports the failure too.
        if (v) symbol.value = v;
        return v;
    }

    // A value needed while placing (.org, .align, .fill, .buffer).
    std::optional<int64_t> EvalNow(const Operand& op, const Location& loc, const std::string& what) {
        // Strings and V[n] or S[n] are refused, since the directives need a plain count or
        // position.
        if (op.kind != Operand::Kind::kExpr) {
            Error(loc, what + " takes a number");
            return std::nullopt;
        }
        return Eval(*op.expr, loc, false);
    }

    // ---- Placing --------------------------------------------------------------------------------

    std::size_t Pos() const { return out_.size(); }
    // Label values are addresses counted from the base of the chosen buffer, while Pos() counts
    // from the start of the output. Changing buffer_ after something was placed would make earlier
    // labels inconsistent, and .buffer is refused then.
    int64_t Address() const { return BufferBase(buffer_) + static_cast<int64_t>(out_.size()); }

    void CheckSize(const Location& loc) {
        // Exactly kScriptBufferSize bytes still fit. The flag limits the report to the first
        // statement that passes the end, since each later one would pass it too.
        if (!tooLong_ && out_.size() > kScriptBufferSize) {
            tooLong_ = true;
            Error(loc, "the script passes the end of its buffer here (" + std::to_string(out_.size()) +
                           " bytes; a buffer holds " + std::to_string(kScriptBufferSize) + ")");
        }
    }

    void AddWord(const ExprPtr& expr, const Location& loc, std::string what, int64_t min = -32768,
                 int64_t max = 65535, int64_t adjust = 0) {
        // The fixup has to be recorded before the two zero bytes are appended, because Pos() must
        // be the place of the first of them. The limits apply to the value before `adjust` is
        // added.
        fixups_.push_back(Fixup{Pos(), 2, expr, adjust, min, max, std::move(what), loc});
        out_.push_back(0);
        out_.push_back(0);
    }

    void AddByte(const ExprPtr& expr, const Location& loc, std::string what) {
        // Takes a byte written as signed or unsigned, -128 to 255.
        fixups_.push_back(Fixup{Pos(), 1, expr, 0, -128, 255, std::move(what), loc});
        out_.push_back(0);
    }

    // Converts the whole text in one call and appends nothing on failure. The rest of the function
    // runs just for the error message.
    bool EncodeLiteral(const std::string& text, const Location& loc, std::vector<uint8_t>& bytes) {
        std::optional<std::string> converted = host::Utf8ToCp932(text);
        if (converted) {
            bytes.insert(bytes.end(), converted->begin(), converted->end());
            return true;
        }
        // Find the character at fault, for the message.
        std::size_t i = 0;
        while (i < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            std::size_t length = c < 0x80             ? 1
                                 : (c & 0xE0) == 0xC0 ? 2
                                 : (c & 0xF0) == 0xE0 ? 3
                                 : (c & 0xF8) == 0xF0 ? 4
                                                      : 0;
            bool valid = length > 0 && i + length <= text.size();
            // Keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask
            // 0xFF >> 4 = 0x0F, which leaves 2; the two following bytes add six bits each and give
            // U+20AC.
            uint32_t code = length <= 1 ? c : c & (0xFFu >> (length + 1));
            for (std::size_t k = 1; valid && k < length; ++k) {
                unsigned char next = static_cast<unsigned char>(text[i + k]);
                valid = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            if (!valid) {
                Error(loc, "the text is not valid UTF-8");
                return false;
            }
            std::string one = text.substr(i, length);
            // Converting one character at a time finds the first that has no counterpart, so the
            // message can name it.
            if (!host::Utf8ToCp932(one)) {
                std::ostringstream message;
                message << "'" << one << "' (U+" << std::hex << std::uppercase << code
                        << ") has no Shift-JIS form";
                Error(loc, message.str());
                return false;
            }
            i += length;
        }
        // Reached when each character converts alone although the whole text did not, so no single
        // character can be named.
        Error(loc, "the text does not convert to Shift-JIS");
        return false;
    }

    // Turns a source string into bytes (no terminator). In a name only raw bytes may stand in braces.
    // Brace operands become byte fixups at positions relative to the start of `bytes`.
    bool EncodeString(const std::vector<StringPiece>& pieces, bool isText, const std::string& scope,
                      const Location& loc, std::vector<uint8_t>& bytes, std::vector<Fixup>& fixups) {
        // A faulty piece does not stop the loop, so all faults of a string are reported together.
        // On false the bytes are incomplete and the callers discard them.
        bool ok = true;
        for (const StringPiece& piece : pieces) {
            if (!piece.code) {
                ok = EncodeLiteral(piece.text, loc, bytes) && ok;
                continue;
            }
            std::string error;
            std::optional<std::vector<Token>> tokens = Lex(piece.text, error);
            // Lex would take a ';' as the start of a comment and silently drop the rest of the
            // group, so it is refused here instead.
            if (tokens && piece.text.find(';') != std::string::npos) {
                tokens.reset();
                error = "unexpected ';'";
            }
            if (!tokens) {
                Error(loc, "{" + piece.text + "}: " + error);
                ok = false;
                continue;
            }
            if (tokens->empty()) {
                Error(loc, "empty {} in a string");
                ok = false;
                continue;
            }
            TokenReader reader(*tokens, 0, scope);
            const std::string where = "{" + piece.text + "}";
            // A plain name at the start is taken as a text code, so a constant cannot open a group
            // of raw bytes by itself; {+NAME} or {(NAME)} can. A group that starts with a register
            // goes to the raw bytes below, where its '[' is refused.
            if (reader.PeekIs(TokenKind::kIdent) && !reader.PeekRegister('v') && !reader.PeekRegister('s')) {
                const Token& nameToken = reader.Take();
                const TextCode* code = FindTextCode(nameToken.text);
                if (!isText) {
                    Error(loc, where + ": a name holds no text codes, only raw bytes such as {0x81 0x40}");
                    ok = false;
                    continue;
                }
                if (code == nullptr) {
                    Error(loc, where + ": unknown text code '" + nameToken.text + "'");
                    ok = false;
                    continue;
                }
                bytes.insert(bytes.end(), code->prefix.begin(), code->prefix.begin() + code->prefixLength);
                if (code->operand == TextCodeOperand::kNone) {
                    if (!reader.AtEnd()) {
                        Error(loc, where + ": {" + std::string(code->name) + "} takes no operand");
                        ok = false;
                    }
                    continue;
                }
                // Stays null when the operand is missing or of the wrong form, so the check below
                // covers those cases and trailing tokens with one message that shows the right
                // form.
                ExprPtr value;
                if (code->operand == TextCodeOperand::kByte) {
                    if (!reader.AtEnd()) value = reader.ParseExpr(error);
                } else {
                    char letter = code->operand == TextCodeOperand::kSlot ? 's' : 'v';
                    if (reader.PeekRegister(letter)) value = reader.ParseRegister(error);
                }
                if (!value || !reader.AtEnd()) {
                    std::string form = code->operand == TextCodeOperand::kByte   ? " n"
                                       : code->operand == TextCodeOperand::kSlot ? " S[n]"
                                                                                 : " V[n]";
                    Error(loc, where + ": write {" + std::string(code->name) + form + "}");
                    ok = false;
                    continue;
                }
                // {option 0} would leave out the byte that option 0 takes; {highlight v} writes both.
                int64_t min = code->prefix[0] == kOptionCode && code->prefixLength == 1 ? 1 : 0;
                fixups.push_back(Fixup{bytes.size(), 1, value, 0, min, 255, where, loc});
                bytes.push_back(0);
                continue;
            }
            // Raw bytes: {0x81 0x40} or {5, 6}.
            while (!reader.AtEnd()) {
                // Commas are optional, but values are whole expressions, so a sign joins its
                // neighbours: {5 -1} is the single byte 4, while {5, -1} is two bytes.
                ExprPtr value = reader.ParseExpr(error);
                if (!value) {
                    Error(loc, where + ": " + error);
                    ok = false;
                    break;
                }
                fixups.push_back(Fixup{bytes.size(), 1, value, 0, -128, 255, where, loc});
                bytes.push_back(0);
                if (reader.PeekIs(TokenKind::kComma)) reader.Take();
            }
        }
        return ok;
    }

    void AppendEncoded(const std::vector<uint8_t>& bytes, std::vector<Fixup>& fixups) {
        // Taken before the insertion, as the fixups count from the start of these bytes. With 10
        // bytes already out, a fixup at 2 moves to 12. The fixups are moved away, so the caller's
        // list is spent afterwards.
        std::size_t base = Pos();
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        for (Fixup& f : fixups) {
            f.pos += base;
            fixups_.push_back(std::move(f));
        }
    }

    void FlushPool() {
        // Lives for one flush, so equal names share bytes within a pool but not across two pools.
        std::map<std::string, int64_t> names;
        // Entries before poolFlushed_ were placed by an earlier .pool and must not be emitted
        // again.
        for (std::size_t i = poolFlushed_; i < pool_.size(); ++i) {
            PoolEntry& entry = pool_[i];
            // Names are never changed in memory, so equal ones share their bytes; texts are not shared
            // because the message window rewrites page-break codes while it shows them.
            if (entry.isName && entry.fixups.empty()) {
                // Names with fixups are kept out because their bytes still hold zeroes for values
                // not yet known, so two that look equal may end up different.
                std::string key(entry.bytes.begin(), entry.bytes.end());
                auto found = names.find(key);
                if (found != names.end()) {
                    poolAddress_[i] = found->second;
                    continue;
                }
                names.emplace(std::move(key), Address());
            }
            // The address must be taken before the bytes are appended, as it is that of the
            // entry's first byte.
            poolAddress_[i] = Address();
            AppendEncoded(entry.bytes, entry.fixups);
            CheckSize(entry.loc);
        }
        poolFlushed_ = pool_.size();
    }

    void PlaceOperand(OperandKind kind, const Operand& op, const Statement& s, std::size_t index) {
        std::string what = "operand " + std::to_string(index + 1) + " of " + std::string(s.command->name);
        auto mismatch = [&]() { Error(s.loc, what + " is " + DescribeKind(kind)); };
        switch (kind) {
            case OperandKind::kVariable:
            case OperandKind::kSlot: {
                Operand::Kind want =
                    kind == OperandKind::kVariable ? Operand::Kind::kVariable : Operand::Kind::kSlot;
                if (op.kind != want) return mismatch();
                // Register numbers have no negative form, hence the narrower range than for other
                // words.
                AddWord(op.expr, s.loc, what, 0, 65535);
                return;
            }
            case OperandKind::kImmediate:
            case OperandKind::kUnused:
            case OperandKind::kOffset:
                if (op.kind != Operand::Kind::kExpr) return mismatch();
                AddWord(op.expr, s.loc, what);
                return;
            case OperandKind::kText:
            case OperandKind::kName: {
                bool isName = kind == OperandKind::kName;
                if (op.kind == Operand::Kind::kExpr) {
                    // A name operand is written as the name's address and stored one byte before it.
                    if (isName) {
                        // The range is moved up by one to match the adjustment of -1, so the
                        // stored word stays within -32768 to 65535. A name at address 100 is
                        // stored as 99, and 65536 as 65535.
                        AddWord(op.expr, s.loc, what, -32767, 65536, -1);
                    } else {
                        AddWord(op.expr, s.loc, what);
                    }
                    return;
                }
                if (op.kind != Operand::Kind::kString) return mismatch();
                PoolEntry entry;
                entry.isName = isName;
                entry.loc = s.loc;
                // On failure no word is emitted, so everything behind it moves up. That does no
                // harm because the recorded error keeps the bytes from being returned.
                if (!EncodeString(op.pieces, !isName, s.scope, s.loc, entry.bytes, entry.fixups)) return;
                entry.bytes.push_back(0);
                auto ref = std::make_shared<Expr>();
                ref->op = Expr::Op::kPool;
                // The index is read before the push, so it is that of the new entry. pool_ and
                // poolAddress_ must grow together, as one index serves both.
                ref->number = static_cast<int64_t>(pool_.size());
                pool_.push_back(std::move(entry));
                poolAddress_.push_back(std::nullopt);
                AddWord(ref, s.loc, what, -32768, 65536, isName ? -1 : 0);
                return;
            }
        }
    }

    void PlaceCommand(const Statement& s) {
        const CommandInfo& info = *s.command;
        // The length counts the command word as well, so a length of 3 means two operands. The
        // test for 0 prevents the unsigned subtraction from wrapping.
        std::size_t fixed = info.length > 0 ? info.length - 1u : 0u;
        std::string name(info.name);
        if (info.tableFollows) {
            if (s.operands.empty()) {
                Error(s.loc, name + " takes a variable and then its table of offsets");
                return;
            }
        } else if (s.operands.size() != fixed) {
            Error(s.loc, name + " takes " + std::to_string(fixed) + " operand" + (fixed == 1 ? "" : "s") +
                             ", " + std::to_string(s.operands.size()) + " given");
            return;
        }
        // A command takes a whole word: its code in the low byte and a zero above it.
        out_.push_back(info.code);
        out_.push_back(0);
        for (std::size_t i = 0; i < s.operands.size(); ++i) {
            // Operands beyond the fixed ones exist just for commands with a table, and each of
            // them is an offset.
            OperandKind kind = i < fixed ? info.operands[i] : OperandKind::kOffset;
            PlaceOperand(kind, s.operands[i], s, i);
        }
    }

    void Fill(int64_t count, const Operand* fillOperand, const Statement& s) {
        // Checked first so that the addition below works with a small, non-negative count and
        // cannot overflow.
        if (count < 0 || count > static_cast<int64_t>(kScriptBufferSize)) {
            Error(s.loc, s.name + ": a count of " + std::to_string(count) + " does not fit in a buffer");
            return;
        }
        // Refused before anything is inserted, unlike other statements, which CheckSize measures
        // afterwards. Setting tooLong_ keeps CheckSize from reporting the overrun a second time.
        if (Pos() + static_cast<std::size_t>(count) > kScriptBufferSize) {
            Error(s.loc, s.name + " passes the end of the buffer (" + std::to_string(Pos() + count) +
                             " bytes; a buffer holds " + std::to_string(kScriptBufferSize) + ")");
            tooLong_ = true;
            return;
        }
        // Without a fill operand the gap is filled with zeroes.
        int64_t value = 0;
        if (fillOperand != nullptr) {
            auto v = EvalNow(*fillOperand, s.loc, s.name);
            if (!v) return;
            if (*v < -128 || *v > 255) {
                Error(s.loc, s.name + ": the fill byte " + std::to_string(*v) + " is not a byte");
                return;
            }
            value = *v;
        }
        out_.insert(out_.end(), static_cast<std::size_t>(count), static_cast<uint8_t>(value));
    }

    void PlaceDirective(const Statement& s) {
        const std::string& d = s.name;
        auto count = [&](std::size_t low, std::size_t high) {
            if (s.operands.size() < low || s.operands.size() > high) {
                Error(s.loc, d + " takes " +
                                 (low == high ? std::to_string(low)
                                              : std::to_string(low) + " to " + std::to_string(high)) +
                                 " operand" + (high == 1 ? "" : "s"));
                return false;
            }
            return true;
        };
        if (d == ".buffer") {
            if (!count(1, 1)) return;
            auto v = EvalNow(s.operands[0], s.loc, d);
            if (!v) return;
            if (*v != 0 && *v != 1) {
                Error(s.loc, ".buffer is 0 or 1");
                return;
            }
            // Tested before placedAnything_ is set below, so .buffer does not block a second
            // .buffer. Every other directive does, even .equ's neighbours such as .align with no
            // padding.
            if (placedAnything_) {
                Error(s.loc, ".buffer must come before every label, command and data");
                return;
            }
            // A buffer asked for by the caller is not overridden; the directive may merely confirm
            // it.
            if (options_.buffer && *options_.buffer != *v) {
                Error(s.loc, "the source is for buffer " + std::to_string(*v) + " but buffer " +
                                 std::to_string(*options_.buffer) + " was asked for");
                return;
            }
            buffer_ = static_cast<int>(*v);
            return;
        }
        placedAnything_ = true;
        if (d == ".word" || d == ".byte") {
            if (s.operands.empty()) {
                Error(s.loc, d + " takes at least one value");
                return;
            }
            for (std::size_t i = 0; i < s.operands.size(); ++i) {
                const Operand& op = s.operands[i];
                std::string what = d + " value " + std::to_string(i + 1);
                if (op.kind == Operand::Kind::kString && d == ".byte") {
                    std::vector<uint8_t> bytes;
                    // Strings in .byte are encoded like names, so text codes are refused, and they
                    // get no terminator.
                    std::vector<Fixup> fixups;
                    if (EncodeString(op.pieces, false, s.scope, s.loc, bytes, fixups))
                        AppendEncoded(bytes, fixups);
                } else if (op.kind == Operand::Kind::kString) {
                    Error(s.loc, what + ": .word takes numbers and labels; .text and .name hold strings");
                } else if (d == ".word") {
                    AddWord(op.expr, s.loc, what);
                } else {
                    AddByte(op.expr, s.loc, what);
                }
            }
            return;
        }
        if (d == ".text" || d == ".name") {
            if (s.operands.size() != 1 || s.operands[0].kind != Operand::Kind::kString) {
                Error(s.loc, d + " takes one string");
                return;
            }
            std::vector<uint8_t> bytes;
            std::vector<Fixup> fixups;
            if (!EncodeString(s.operands[0].pieces, d == ".text", s.scope, s.loc, bytes, fixups)) return;
            // The terminator goes at the end, so the fixup positions found by the encoder remain
            // valid.
            bytes.push_back(0);
            AppendEncoded(bytes, fixups);
            return;
        }
        if (d == ".align") {
            if (!count(1, 2)) return;
            auto v = EvalNow(s.operands[0], s.loc, d);
            if (!v) return;
            if (*v < 1 || *v > static_cast<int64_t>(kScriptBufferSize)) {
                Error(s.loc, ".align takes a size from 1 to " + std::to_string(kScriptBufferSize));
                return;
            }
            // The outer remainder turns a full step into none. With a size of 4, position 10 gives
            // (4 - 2) % 4 = 2 and leads to 12, while position 12 gives 4 % 4 = 0. It is the
            // position in the output that is aligned, not the address.
            int64_t pad = (*v - static_cast<int64_t>(Pos()) % *v) % *v;
            Fill(pad, s.operands.size() > 1 ? &s.operands[1] : nullptr, s);
            return;
        }
        if (d == ".org") {
            if (!count(1, 2)) return;
            auto v = EvalNow(s.operands[0], s.loc, d);
            if (!v) return;
            if (*v < static_cast<int64_t>(Pos())) {
                Error(s.loc, ".org " + std::to_string(*v) + " lies before the current position " +
                                 std::to_string(Pos()) +
                                 " (.org takes a position in the file and only moves on)");
                return;
            }
            // The target is a position from the start of the output, so a label, which is an
            // address, would have to be reduced by the base first.
            Fill(*v - static_cast<int64_t>(Pos()), s.operands.size() > 1 ? &s.operands[1] : nullptr, s);
            return;
        }
        if (d == ".fill") {
            if (!count(1, 2)) return;
            auto v = EvalNow(s.operands[0], s.loc, d);
            if (!v) return;
            Fill(*v, s.operands.size() > 1 ? &s.operands[1] : nullptr, s);
            return;
        }
        if (d == ".pool") {
            if (!count(0, 0)) return;
            // Places the strings waiting so far at this spot. Strings of later commands go to the
            // next pool or to the end.
            FlushPool();
            // Code that follows a pool starts on a word boundary again.
            if (Pos() % 2 != 0) out_.push_back(0);
            return;
        }
        Error(s.loc, "unknown directive '" + d + "'");
    }

    void Layout() {
        // The caller's choice is set before the first statement so that a source without .buffer
        // is placed there; with neither, buffer 0 is used.
        if (options_.buffer) buffer_ = *options_.buffer;
        for (const Statement& s : statements_) {
            switch (s.kind) {
                case Statement::Kind::kLabel:
                    placedAnything_ = true;
                    // The entry exists already, because a label statement is created just when
                    // DefineSymbol has accepted the name.
                    symbols_[s.name].value = Address();
                    break;
                case Statement::Kind::kCommand:
                    placedAnything_ = true;
                    // Recorded before the command is emitted, so that the address is that of its
                    // first byte.
                    lines_.push_back(SourceLine{static_cast<uint16_t>(Address()), s.loc.file, s.loc.line});
                    PlaceCommand(s);
                    break;
                case Statement::Kind::kDirective:
                    PlaceDirective(s);
                    break;
            }
            CheckSize(s.loc);
        }
        // Strings not yet placed by a .pool go after the last statement. Without this their fixups
        // would have no address to resolve to.
        FlushPool();
    }

    void Resolve() {
        for (const Fixup& f : fixups_) {
            auto v = Eval(*f.expr, f.loc, true);
            // Eval has reported the reason; the zeroes stay and the next fixup is tried.
            if (!v) continue;
            if (*v < f.min || *v > f.max) {
                Error(f.loc, f.what + ": " + std::to_string(*v) + " (" + Hex(*v) + ") does not fit in " +
                                 (f.size == 1 ? "a byte" : "a word") + " here (" + std::to_string(f.min) +
                                 " to " + std::to_string(f.max) + ")");
                continue;
            }
            // The conversion to unsigned keeps the low bits of a negative value: -2 becomes
            // FFFFFFFE and is stored as the bytes FE FF. The low byte comes first.
            uint32_t stored = static_cast<uint32_t>(*v + f.adjust);
            out_[f.pos] = static_cast<uint8_t>(stored & 0xFF);
            if (f.size == 2) out_[f.pos + 1] = static_cast<uint8_t>((stored >> 8) & 0xFF);
        }
    }

    // A reference, so the caller's options must live as long as the assembler.
    const AssembleOptions& options_;
    std::unordered_map<std::string, const CommandInfo*> commandsByName_;
    std::vector<std::string> files_;
    std::vector<Statement> statements_;
    std::vector<SourceLine> lines_;
    std::map<std::string, Symbol> symbols_;
    std::vector<Diagnostic> errors_;
    // The last plain label seen while parsing, put in front of local names.
    std::string scope_;
    std::vector<std::string> includeStack_;
    int includes_ = 0;

    int buffer_ = 0;
    bool placedAnything_ = false;
    bool tooLong_ = false;
    std::vector<uint8_t> out_;
    std::vector<Fixup> fixups_;
    // Parallel to poolAddress_. Entries stay after a flush, because expressions refer to them by
    // index.
    std::vector<PoolEntry> pool_;
    std::vector<std::optional<int64_t>> poolAddress_;
    std::size_t poolFlushed_ = 0;
};

}  // namespace

AssembleResult Assemble(std::string_view source, const std::string& fileName,
                        const AssembleOptions& options) {
    Assembler assembler(options);
    return assembler.Run(source, fileName);
}

AssembleResult AssembleFile(const std::string& path, const AssembleOptions& options) {
    const std::optional<std::string> text = options.readFile ? options.readFile(path) : ReadSourceFile(path);
    if (!text) {
        AssembleResult result;
        std::error_code ec;
        result.errors.push_back(Diagnostic{path, 0,
                                           std::filesystem::is_directory(path, ec)
                                               ? "it is a folder, not a source file"
                                               : "cannot read the file"});
        return result;
    }
    return Assemble(*text, path, options);
}

}  // namespace tavro::tools
