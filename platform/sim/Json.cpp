/*
 * Turns JSON text into a tree of nodes in one forward pass, or throws InputError at the first
 * problem it meets. ParseJson makes a Parser, whose Document skips a byte-order mark and blanks,
 * reads one value by recursive descent and refuses what follows it. The reading functions share a
 * position and a line counter, and each starts on the first character of its construct and leaves
 * the position just past it. Nodes and keys take their line from that counter before their content
 * is read, so later checks can point at the right place.
 */
#include "platform/sim/Json.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/Text.h"
#include "platform/sim/Transcript.h"

namespace quorvel::sim {

// Scans in file order and stops at the first match, which in a parsed tree is the sole one because
// RefuseDuplicateKeys has run. Parsed nodes of other kinds have no members, so they yield null
// too. The pointer leads into this node's members and is lost when they change or the node goes
// away.
const JsonNode* JsonNode::Find(std::string_view key) const {
    for (const JsonMember& m : members) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

std::string JsonShown(std::string_view text) {
    constexpr std::size_t kShown = 40;
    // The limit counts bytes after escaping, so a short text that needs many escapes can be
    // shortened too.
    std::string escaped = Transcript::Escape(text);
    if (escaped.size() <= kShown) return escaped;
    // If the cut falls on a UTF-8 continuation byte, it moves back to that character's lead byte.
    // With a three-byte character at bytes 39 to 41, the cut goes from 40 to 39 and the whole
    // character is dropped. Reading escaped[40] is valid because the size is above 40 here.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(escaped[cut]) & 0xC0) == 0x80) --cut;
    escaped.resize(cut);
    return escaped + "...";
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Hex4 relies on a negative result to tell a bad digit from the digit 0.
    return -1;
}

// The length of the well-formed UTF-8 sequence starting at text[at] (a lead
// byte of 0x80 or above), or 0: no overlong forms, no surrogates, nothing
// above U+10FFFF.
std::size_t Utf8Sequence(std::string_view text, std::size_t at) {
    // Past the end this gives 0, which lies below every allowed continuation range, so a sequence
    // cut off by the end of the text is refused without a separate length check.
    const auto byte = [&](std::size_t k) -> unsigned {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    const unsigned lead = byte(0);
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t length = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range carries the limits for three-byte forms: E0 A0 80 is U+0800, the
        // first character that needs three bytes, and ED 9F BF is U+D7FF, the last one before the
        // surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The same for four bytes: F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the last
        // code point.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    const unsigned second = byte(1);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    }
    return length;
}

// Reads one text once. at_ is the next unread byte, and line_ changes in Blanks alone, which is
// enough because String refuses raw line breaks. Errors leave through exceptions, so no function
// has to report failure to its caller.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    JsonNode Document() {
        // A mark is skipped at the very start only; anywhere else between values it counts as an
        // unexpected byte.
        if (text_.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) at_ = kUtf8ByteOrderMark.size();
        Blanks();
        if (AtEnd()) Fail("the file holds no JSON value");
        JsonNode root = Value(0);
        Blanks();
        if (!AtEnd()) {
            Fail(text_[at_] == '\0' ? "a NUL character after the end of the JSON value"
                                    : "text after the end of the JSON value: " + Found());
        }
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { throw InputError(line_, what); }

    bool AtEnd() const { return at_ >= text_.size(); }
    bool Next(char c) const { return at_ < text_.size() && text_[at_] == c; }
    bool NextIsDigit() const { return at_ < text_.size() && IsDigit(text_[at_]); }

    // What stands at the reading position, for a message.
    std::string Found() const {
        if (AtEnd()) return "the end of the file";
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == 0) return "a NUL character";
        // Printable ASCII is shown as itself. A blank, a control character or a byte of a longer
        // character is shown in hexadecimal, for example 0x09 for a tab, so that the message stays
        // readable.
        if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
        static constexpr char kHex[] = "0123456789ABCDEF";
        return std::string("the byte 0x") + kHex[c >> 4] + kHex[c & 0xF];
    }

    // Skips blanks and counts lines. The CR of a CR LF pair is passed over uncounted and its LF
    // counts, so the pair adds one line; CR CR LF adds two.
    void Blanks() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            // Lines end in LF, CR LF or a lone CR.
            if (c == '\n' || (c == '\r' && (at_ + 1 == text_.size() || text_[at_ + 1] != '\n'))) {
                ++line_;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                break;
            }
            ++at_;
        }
    }

    // depth is the number of lists and objects around this value, 0 for the root. Callers skip
    // blanks first, so the line stored here is the one the value starts on, even when an object or
    // list runs over many lines.
    JsonNode Value(std::size_t depth) {
        JsonNode node;
        node.line = line_;
        if (AtEnd()) Fail("the file ends where a value should be");
        switch (text_[at_]) {
            case '{': Object(node, depth + 1); break;
            case '[': List(node, depth + 1); break;
            case '"':
                node.kind = JsonNode::Kind::Text;
                node.text = String();
                break;
            case 't':
                Word("true");
                node.kind = JsonNode::Kind::Boolean;
                node.boolean = true;
                break;
            case 'f':
                Word("false");
                node.kind = JsonNode::Kind::Boolean;
                break;
            // Kind Null is the node's default, so nothing is left to set; in the same way "false"
            // relies on boolean starting as false.
            case 'n': Word("null"); break;
            default:
                if (text_[at_] != '-' && !IsDigit(text_[at_])) Fail("expected a value, found " + Found());
                Number(node);
        }
        return node;
    }

    // Checks the word's own letters and not what follows. "nullx" passes here and is refused by
    // the caller, which then finds 'x' where a comma, a closing bracket or the end should be.
    void Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) Fail("expected a value, found " + Found());
        at_ += word.size();
    }

    // The outermost list or object has depth 1, so depth 64 passes and 65 fails. Checking before
    // the content is read also bounds the recursion through Value, Object and List, and with it
    // the stack that an input can use.
    void Nest(std::size_t depth) const {
        if (depth > kJsonMaxDepth) {
            Fail("lists and objects nested more than " + std::to_string(kJsonMaxDepth) + " deep");
        }
    }

    void Object(JsonNode& node, std::size_t depth) {
        Nest(depth);
        node.kind = JsonNode::Kind::Object;
        ++at_;
        Blanks();
        if (Next('}')) {
            ++at_;
            return;
        }
        for (;;) {
            if (!Next('"')) Fail("expected a key in double quotes, found " + Found());
            JsonMember member;
            // The key's line is kept apart from the value's, since blanks on either side of the
            // colon may hold line breaks.
            member.line = line_;
            member.key = String();
            Blanks();
            if (!Next(':')) Fail("expected ':' after the key, found " + Found());
            ++at_;
            Blanks();
            member.value = Value(depth);
            node.members.push_back(std::move(member));
            Blanks();
            if (Next(',')) {
                ++at_;
                Blanks();
                // Going round again demands another key, so a comma right before '}' is refused.
                continue;
            }
            if (Next('}')) {
                ++at_;
                break;
            }
            Fail("expected ',' or '}' in an object, found " + Found());
        }
        // Runs once the object is closed, so a syntax error inside the object is reported ahead of
        // a repeated key.
        RefuseDuplicateKeys(node);
    }

    // A key given twice would silently hide the first value.
    static void RefuseDuplicateKeys(const JsonNode& node) {
        const auto& members = node.members;
        if (members.size() < 2) return;
        // Sorts indices instead of members, which keeps the file's order in the node and avoids
        // comparing every pair of keys.
        std::vector<std::size_t> order(members.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        // Stability keeps equal keys in file order, so in each equal neighbouring pair the second
        // index is the repeat. For the keys a, b, b, a the order is 0, 3, 1, 2; the repeats are 3
        // and 2, and the smaller, 2, is reported: the first repeat in the file.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return members[a].key < members[b].key; });
        std::size_t first = members.size();
        for (std::size_t k = 1; k < order.size(); ++k) {
            if (members[order[k]].key == members[order[k - 1]].key) first = std::min(first, order[k]);
        }
        if (first == members.size()) return;
        // Thrown directly and not through Fail, because line_ already stands at the closing brace
        // while the message should name the repeated key's line.
        throw InputError(members[first].line,
                         "the key \"" + JsonShown(members[first].key) + "\" appears twice in one object");
    }

    void List(JsonNode& node, std::size_t depth) {
        Nest(depth);
        node.kind = JsonNode::Kind::List;
        ++at_;
        Blanks();
        if (Next(']')) {
            ++at_;
            return;
        }
        for (;;) {
            // After a comma this call must find a value, so a ']' there is refused and a trailing
            // comma is an error.
            node.items.push_back(Value(depth));
            Blanks();
            if (Next(',')) {
                ++at_;
                Blanks();
                continue;
            }
            if (Next(']')) {
                ++at_;
                return;
            }
            Fail("expected ',' or ']' in a list, found " + Found());
        }
    }

    std::string String() {
        ++at_;  // the opening quote
        std::string out;
        for (;;) {
            // Plain ASCII is copied in whole runs; the loop stops at any byte that needs a
            // decision: a quote, a backslash, a control character or the start of a longer
            // character.
            const std::size_t run = at_;
            while (at_ < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[at_]);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
                ++at_;
            }
            out.append(text_.substr(run, at_ - run));
            if (AtEnd()) Fail("a text runs to the end of the file without its closing '\"'");
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c == '\\') {
                Escape(out);
            } else if (c >= 0x80) {
                // A nonzero length is at least 2, so the loop moves forward, and out receives
                // whole, well-formed characters only.
                const std::size_t length = Utf8Sequence(text_, at_);
                if (length == 0) Fail("a text that is not valid UTF-8");
                out.append(text_.substr(at_, length));
                at_ += length;
            } else {
                Fail(c == '\n' ? "a line break inside a text (write it as \\n)"
                               : "a control character inside a text (write it as \\u00XX)");
            }
        }
    }

    void Escape(std::string& out) {
        ++at_;  // the backslash
        if (AtEnd()) Fail("a text runs to the end of the file without its closing '\"'");
        const char c = text_[at_++];
        switch (c) {
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            case '/': out += '/'; return;
            case 'b': out += '\b'; return;
            case 'f': out += '\f'; return;
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case 'u': break;
            // Steps back onto the unknown letter so that Found shows it and not the character
            // after it.
            default: --at_; Fail("an unknown escape in a text: \\" + Found());
        }
        std::uint32_t cp = Hex4();
        // A low half is valid only directly after a high half, which the branch below consumes
        // together with it.
        if (cp >= 0xDC00 && cp <= 0xDFFF) Fail("a \\u escape holds half of a surrogate pair");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u") Fail("a \\u escape holds half of a surrogate pair");
            at_ += 2;
            const std::uint32_t low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("a \\u escape holds half of a surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, static_cast<char32_t>(cp));
    }

    std::uint32_t Hex4() {
        std::uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = AtEnd() ? -1 : HexDigit(text_[at_]);
            if (digit < 0) Fail("a \\u escape needs four hexadecimal digits");
            cp = cp * 16 + static_cast<std::uint32_t>(digit);
            ++at_;
        }
        return cp;
    }

    void Digits() {
        while (NextIsDigit()) ++at_;
    }

    // Walks the JSON grammar by hand before any conversion, because std::from_chars is laxer and
    // would take forms such as "01" or "1.". The literal passed on is therefore known to be well
    // formed.
    void Number(JsonNode& node) {
        const std::size_t start = at_;
        const bool negative = Next('-');
        if (negative) ++at_;
        if (!NextIsDigit()) Fail("expected a digit after '-', found " + Found());
        if (Next('0')) {
            ++at_;
            if (NextIsDigit()) Fail("a number with a leading zero");
        } else {
            Digits();
        }
        // The spelling decides the kind, not the value: 1.0 and 1e2 become Real although they are
        // whole numbers.
        bool real = false;
        if (Next('.')) {
            ++at_;
            if (!NextIsDigit()) Fail("expected a digit after the decimal point, found " + Found());
            Digits();
            real = true;
        }
        // Without an exponent this equals the literal's end, so Real receives the literal's size
        // and skips its exponent step.
        const std::size_t exponent = at_;
        if (Next('e') || Next('E')) {
            ++at_;
            if (Next('+') || Next('-')) ++at_;
            if (!NextIsDigit()) Fail("expected a digit in the exponent, found " + Found());
            Digits();
            real = true;
        }
        const std::string_view literal = text_.substr(start, at_ - start);
        if (real) {
            node.kind = JsonNode::Kind::Real;
            node.real = Real(literal, exponent - start);
        } else {
            Integer(node, literal);
        }
    }

    // The sign is split off because the magnitude is parsed as unsigned. 9223372036854775807 is
    // the last Integer, 9223372036854775808 the first Unsigned, and 18446744073709551616 fails.
    // Below zero, -9223372036854775808 is the lowest value accepted.
    void Integer(JsonNode& node, std::string_view literal) const {
        const bool negative = literal.front() == '-';
        const std::string_view digits = literal.substr(negative ? 1 : 0);
        std::uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (ec != std::errc() || end != digits.data() + digits.size() || (negative && magnitude > kMax + 1)) {
            Fail("the integer " + JsonShown(literal) + " does not fit in 64 bits");
        }
        if (negative) {
            node.kind = JsonNode::Kind::Integer;
            // -(2^63) has no positive counterpart in int64: negate in unsigned arithmetic.
            node.integer = magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(magnitude);
        } else if (magnitude <= kMax) {
            node.kind = JsonNode::Kind::Integer;
            node.integer = static_cast<std::int64_t>(magnitude);
        } else {
            node.kind = JsonNode::Kind::Unsigned;
            node.unsignedValue = magnitude;
        }
    }

    // exponent: where the exponent starts in the literal (its size when none).
    double Real(std::string_view literal, std::size_t exponent) const {
        // Number has checked the form, so a failed conversion here means the value is out of
        // double's range. The rest finds out on which side by estimating the decimal exponent.
        double value = 0;
        const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
        if (ec == std::errc() && end == literal.data() + literal.size()) return value;
        // Out of range: too large, or so small that it is zero.
        const bool negative = literal.front() == '-';
        std::int64_t power = 0;
        if (exponent < literal.size()) {
            std::size_t k = exponent + 1;
            const bool down = literal[k] == '-';
            if (literal[k] == '-' || literal[k] == '+') ++k;
            // The cap keeps a very long exponent from overflowing int64 while leaving its sign and
            // rough size intact.
            for (; k < literal.size(); ++k) power = std::min<std::int64_t>(power * 10 + (literal[k] - '0'), 1'000'000'000);
            if (down) power = -power;
        }
        const std::string_view mantissa = literal.substr(negative ? 1 : 0, exponent - (negative ? 1 : 0));
        // Without a decimal point, the point counts as standing after the last digit.
        const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
        std::int64_t magnitude = 0;
        // Finds the power of ten of the first nonzero digit: 2 for "123", -3 for "0.001", where
        // the point is at 1 and the digit at 4.
        for (std::size_t k = 0; k < mantissa.size(); ++k) {
            if (mantissa[k] == '.' || mantissa[k] == '0') continue;
            magnitude = k < point ? static_cast<std::int64_t>(point - k - 1) : -static_cast<std::int64_t>(k - point);
            break;
        }
        // Out-of-range values lie far from 1, so the sign of the sum settles it. 0.001e400 gives
        // -3 + 400 = 397 and is refused; 12.5e-400 gives 1 - 400 = -399 and becomes zero with its
        // sign kept.
        if (magnitude + power > 0) Fail("the number " + JsonShown(literal) + " is too large");
        return negative ? -0.0 : 0.0;
    }

    // A view, so the caller's text must live as long as the parser; the finished tree holds copies
    // and no longer needs it.
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

JsonNode ParseJson(std::string_view text) { return Parser(text).Document(); }

}  // namespace quorvel::sim
