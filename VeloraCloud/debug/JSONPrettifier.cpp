#include "VeloraCloud/debug/JSONPrettifier.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "VeloraCloud/debug/CanonicalText.hpp"

namespace vc {
namespace {

// Parsing, sorting and writing all recurse per level; past this depth the
// text is shown as it came rather than risking the stack.
constexpr int kMaxDepth = 256;

// Texts are addressed by 32-bit offsets, the upper half of the range being
// the arena of texts made while parsing; larger documents are shown as they
// came.
constexpr std::uint32_t kArenaBit = 0x80000000U;

struct NotDocument {};

enum class Kind : std::uint8_t { null, boolFalse, boolTrue, number, string, array, object };

// One value, eight bytes: a scalar's written text (quoted and escaped for a
// string), or a container's place among the children and its child count.
// An object's children are pairs of a key (a string value) and its value.
struct Node {
    std::uint32_t offset;
    std::uint32_t length;
};

struct Span {
    std::uint32_t offset;
    std::uint32_t length;
};

class Document {
public:
    explicit Document(std::string_view input) : input_(input) {}

    std::string_view text(Span span) const {
        if ((span.offset & kArenaBit) != 0) {
            return std::string_view(arena_).substr(span.offset & ~kArenaBit, span.length);
        }
        return input_.substr(span.offset, span.length);
    }

    Kind kind(std::uint32_t node) const { return kinds_[node]; }
    const Node& node(std::uint32_t node) const { return nodes_[node]; }
    const std::uint32_t* children(std::uint32_t node) const { return children_.data() + nodes_[node].offset; }

    // What a scalar shows, and the form it is ordered by: the same text, or
    // its canonical composition where that differs.
    std::string_view shown(std::uint32_t node) const {
        switch (kinds_[node]) {
            case Kind::null: return "null";
            case Kind::boolFalse: return "false";
            case Kind::boolTrue: return "true";
            default: return text({nodes_[node].offset, nodes_[node].length});
        }
    }
    std::string_view ordered(std::uint32_t node) const {
        if (!composed_.empty()) {
            if (auto it = composed_.find(node); it != composed_.end()) {
                return text(it->second);
            }
        }
        return shown(node);
    }

    Span inputSpan(std::size_t begin, std::size_t end) const {
        return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)};
    }
    Span appendToArena(std::string_view piece) {
        if (arena_.size() + piece.size() >= kArenaBit) {
            throw NotDocument{};
        }
        const Span span{static_cast<std::uint32_t>(arena_.size()) | kArenaBit, static_cast<std::uint32_t>(piece.size())};
        arena_ += piece;
        return span;
    }

    std::uint32_t addScalar(Kind kind, Span span) {
        kinds_.push_back(kind);
        nodes_.push_back({span.offset, span.length});
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }
    void setComposed(std::uint32_t node, Span span) { composed_.emplace(node, span); }

    std::uint32_t addContainer(Kind kind, const std::vector<std::uint32_t>& children, std::size_t count) {
        kinds_.push_back(kind);
        nodes_.push_back({static_cast<std::uint32_t>(children_.size()), static_cast<std::uint32_t>(count)});
        children_.insert(children_.end(), children.begin(), children.end());
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }

private:
    std::string_view input_;
    std::string arena_;
    std::vector<Kind> kinds_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> children_;
    std::unordered_map<std::uint32_t, Span> composed_;
};

bool isContainer(Kind kind) { return kind == Kind::array || kind == Kind::object; }

// Orders two elements by their sort texts, given the compact texts of the
// elements: each inside a one-element array, compared byte by byte (code
// point order, as UTF-8 is).
bool sortsBefore(std::string_view x, std::string_view y) {
    const std::size_t shared = std::min(x.size(), y.size());
    if (const int c = std::memcmp(x.data(), y.data(), shared); c != 0) {
        return c < 0;
    }
    // The closing bracket decides between a text and its extension.
    const unsigned char nextX = x.size() > shared ? static_cast<unsigned char>(x[shared]) : ']';
    const unsigned char nextY = y.size() > shared ? static_cast<unsigned char>(y[shared]) : ']';
    return nextX < nextY;
}

// The next character of a written string's contents with its escape undone,
// so that keys order by what they say; -1 at the end.
int nextUnescaped(std::string_view& text) {
    if (text.empty()) {
        return -1;
    }
    const auto c = static_cast<unsigned char>(text[0]);
    if (c != '\\' || text.size() < 2) {
        text.remove_prefix(1);
        return c;
    }
    const char e = text[1];
    text.remove_prefix(2);
    switch (e) {
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'u': {
            // Written escapes are \u00XX only.
            int value = 0;
            for (int i = 0; i < 4 && !text.empty(); ++i) {
                const char h = text[0];
                text.remove_prefix(1);
                value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
            }
            return value;
        }
        default: return static_cast<unsigned char>(e);
    }
}

// Keys by their composed form, then by their own bytes (so that two spellings
// of one key keep one order).
bool keySortsBefore(const Document& document, std::uint32_t a, std::uint32_t b) {
    std::string_view x = document.ordered(a).substr(1);
    std::string_view y = document.ordered(b).substr(1);
    x.remove_suffix(1);
    y.remove_suffix(1);
    for (;;) {
        const int cx = nextUnescaped(x);
        const int cy = nextUnescaped(y);
        if (cx != cy) {
            return cx < cy;
        }
        if (cx < 0) {
            break;
        }
    }
    return document.shown(a) < document.shown(b);
}

class Parser {
public:
    Parser(std::string_view input, Document& document) : in_(input), document_(document) {}

    std::uint32_t parseDocument() {
        skipSpace();
        const std::uint32_t root = value(1);
        skipSpace();
        if (pos_ != in_.size()) {
            throw NotDocument{};
        }
        return root;
    }

private:
    void skipSpace() {
        while (pos_ < in_.size() && (in_[pos_] == ' ' || in_[pos_] == '\n' || in_[pos_] == '\r' || in_[pos_] == '\t')) {
            ++pos_;
        }
    }

    char peek() const { return pos_ < in_.size() ? in_[pos_] : '\0'; }

    void expectWord(std::string_view word) {
        if (in_.substr(pos_, word.size()) != word) {
            throw NotDocument{};
        }
        pos_ += word.size();
    }

    std::uint32_t value(int depth) {
        if (pos_ >= in_.size()) {
            throw NotDocument{};
        }
        switch (in_[pos_]) {
            case '{': return container(depth, true);
            case '[': return container(depth, false);
            case '"': return string();
            case 't': expectWord("true"); return document_.addScalar(Kind::boolTrue, {0, 0});
            case 'f': expectWord("false"); return document_.addScalar(Kind::boolFalse, {0, 0});
            case 'n': expectWord("null"); return document_.addScalar(Kind::null, {0, 0});
            default: return number();
        }
    }

    std::uint32_t container(int depth, bool object) {
        if (depth > kMaxDepth) {
            throw NotDocument{};
        }
        ++pos_;
        if (scratch_.size() < static_cast<std::size_t>(depth)) {
            scratch_.resize(static_cast<std::size_t>(depth));
        }
        std::vector<std::uint32_t> items = std::move(scratch_[static_cast<std::size_t>(depth - 1)]);
        items.clear();
        const char close = object ? '}' : ']';
        skipSpace();
        if (peek() == close) {
            ++pos_;
        } else {
            for (;;) {
                skipSpace();
                if (object) {
                    if (peek() != '"') {
                        throw NotDocument{};
                    }
                    items.push_back(string());
                    skipSpace();
                    if (peek() != ':') {
                        throw NotDocument{};
                    }
                    ++pos_;
                    skipSpace();
                }
                items.push_back(value(depth + 1));
                skipSpace();
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                if (peek() != close) {
                    throw NotDocument{};
                }
                ++pos_;
                break;
            }
        }
        std::uint32_t node = 0;
        if (object) {
            node = finishObject(items);
        } else {
            if (items.size() > 1) {
                sortElements(items);
            }
            node = document_.addContainer(Kind::array, items, items.size());
        }
        scratch_[static_cast<std::size_t>(depth - 1)] = std::move(items);
        return node;
    }

    // An array's elements in the order of their sort texts. A container's
    // compact text is made once, when the array holding it sorts, and kept
    // until an array further up needs it inside its own element's text; so
    // nothing is written out at every level of a deep document.
    void sortElements(std::vector<std::uint32_t>& items) {
        std::vector<std::string> texts(items.size());
        std::vector<std::string_view> keys(items.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (isContainer(document_.kind(items[k]))) {
                appendCompact(texts[k], items[k]);
                keys[k] = texts[k];
            } else {
                keys[k] = document_.ordered(items[k]);
            }
        }
        std::vector<std::uint32_t> order(items.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) {
            order[k] = k;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return sortsBefore(keys[a], keys[b]); });
        std::vector<std::uint32_t> sorted(items.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            sorted[k] = items[order[k]];
            if (!texts[order[k]].empty()) {
                compactTexts_.emplace(sorted[k], std::move(texts[order[k]]));
            }
        }
        items = std::move(sorted);
    }

    // The compact text of a value: no white space, members in their sorted
    // order, strings in their composed form.
    void appendCompact(std::string& out, std::uint32_t node) {
        const Kind kind = document_.kind(node);
        if (!isContainer(kind)) {
            out += document_.ordered(node);
            return;
        }
        if (auto it = compactTexts_.find(node); it != compactTexts_.end()) {
            // A value has one parent, so its text is needed once more at most.
            out += it->second;
            compactTexts_.erase(it);
            return;
        }
        const bool object = kind == Kind::object;
        const std::uint32_t count = document_.node(node).length;
        const std::uint32_t* children = document_.children(node);
        out += object ? '{' : '[';
        for (std::uint32_t k = 0; k < count; ++k) {
            if (k > 0) {
                out += ',';
            }
            if (object) {
                out += document_.ordered(children[2 * k]);
                out += ':';
                appendCompact(out, children[2 * k + 1]);
            } else {
                appendCompact(out, children[k]);
            }
        }
        out += object ? '}' : ']';
    }

    // Members in key order; of a key written more than once the last value
    // counts, as when the document is read into a dictionary.
    std::uint32_t finishObject(std::vector<std::uint32_t>& items) {
        const std::size_t count = items.size() / 2;
        std::vector<std::uint32_t>& order = memberOrder_;
        order.resize(count);
        for (std::uint32_t m = 0; m < count; ++m) {
            order[m] = m;
        }
        if (count > 1) {
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return keySortsBefore(document_, items[2 * a], items[2 * b]);
            });
        }
        std::vector<std::uint32_t>& members = memberScratch_;
        members.clear();
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t m = order[k];
            if (k + 1 < count && document_.shown(items[2 * m]) == document_.shown(items[2 * order[k + 1]])) {
                continue;
            }
            members.push_back(items[2 * m]);
            members.push_back(items[2 * m + 1]);
        }
        return document_.addContainer(Kind::object, members, members.size() / 2);
    }

    // The length of the UTF-8 sequence at pos_ (well formed: no overlong
    // form, no surrogate, nothing past U+10FFFF), or a throw.
    std::size_t utf8SequenceLength() const {
        const auto at = [&](std::size_t k) {
            return pos_ + k < in_.size() ? static_cast<unsigned char>(in_[pos_ + k]) : 0;
        };
        const unsigned char lead = at(0);
        const auto continuation = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            const unsigned char c = at(k);
            return c >= lo && c <= hi;
        };
        if (lead >= 0xC2 && lead <= 0xDF && continuation(1)) {
            return 2;
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = lead == 0xED ? 0x9F : 0xBF;
            if (continuation(1, lo, hi) && continuation(2)) {
                return 3;
            }
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned char lo = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = lead == 0xF4 ? 0x8F : 0xBF;
            if (continuation(1, lo, hi) && continuation(2) && continuation(3)) {
                return 4;
            }
        }
        throw NotDocument{};
    }

    unsigned hexQuad() {
        if (pos_ + 4 > in_.size()) {
            throw NotDocument{};
        }
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = in_[pos_++];
            value <<= 4;
            if (h >= '0' && h <= '9') {
                value |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                value |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                value |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                throw NotDocument{};
            }
        }
        return value;
    }

    static void appendWritten(std::string& out, unsigned codePoint) {
        static constexpr char kHex[] = "0123456789abcdef";
        switch (codePoint) {
            case '"': out += "\\\""; return;
            case '\\': out += "\\\\"; return;
            case '\b': out += "\\b"; return;
            case '\f': out += "\\f"; return;
            case '\n': out += "\\n"; return;
            case '\r': out += "\\r"; return;
            case '\t': out += "\\t"; return;
            default: break;
        }
        if (codePoint < 0x20) {
            out += "\\u00";
            out += kHex[codePoint >> 4];
            out += kHex[codePoint & 0xF];
        } else if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }

    // A string as it is written out: its own bytes when it has no escape
    // (they are what would be written), else written anew with the short
    // escapes and "/" unescaped.
    std::uint32_t string() {
        const std::size_t begin = pos_++;
        bool escaped = false;
        bool ascii = true;
        for (;;) {
            if (pos_ >= in_.size()) {
                throw NotDocument{};
            }
            const auto c = static_cast<unsigned char>(in_[pos_]);
            if (c == '"') {
                break;
            }
            if (c < 0x20) {
                throw NotDocument{};
            }
            if (c == '\\') {
                escaped = true;
                pos_ += 2;
            } else if (c >= 0x80) {
                ascii = false;
                pos_ += utf8SequenceLength();
            } else {
                ++pos_;
            }
        }
        ++pos_;
        Span span = document_.inputSpan(begin, pos_);
        if (escaped) {
            std::string& out = written_;
            out.assign(1, '"');
            std::size_t i = begin + 1;
            const std::size_t end = pos_ - 1;
            const std::size_t resume = pos_;
            while (i < end) {
                const auto c = static_cast<unsigned char>(in_[i]);
                if (c != '\\') {
                    out += static_cast<char>(c);
                    ++i;
                    continue;
                }
                const char e = in_[i + 1];
                i += 2;
                switch (e) {
                    case '"': out += "\\\""; break;
                    case '\\': out += "\\\\"; break;
                    case '/': out += '/'; break;
                    case 'b': out += "\\b"; break;
                    case 'f': out += "\\f"; break;
                    case 'n': out += "\\n"; break;
                    case 'r': out += "\\r"; break;
                    case 't': out += "\\t"; break;
                    case 'u': {
                        pos_ = i;
                        unsigned codePoint = hexQuad();
                        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                            if (pos_ + 2 > end || in_[pos_] != '\\' || in_[pos_ + 1] != 'u') {
                                throw NotDocument{};
                            }
                            pos_ += 2;
                            const unsigned low = hexQuad();
                            if (low < 0xDC00 || low > 0xDFFF) {
                                throw NotDocument{};
                            }
                            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                        } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                            throw NotDocument{};
                        }
                        if (pos_ > end) {
                            throw NotDocument{};
                        }
                        ascii = ascii && codePoint < 0x80;
                        appendWritten(out, codePoint);
                        i = pos_;
                        break;
                    }
                    default: throw NotDocument{};
                }
            }
            pos_ = resume;
            out += '"';
            span = document_.appendToArena(out);
        }
        const std::uint32_t node = document_.addScalar(Kind::string, span);
        if (!ascii) {
            if (auto composed = composedFormIfDifferent(document_.text(span))) {
                document_.setComposed(node, document_.appendToArena(*composed));
            }
        }
        return node;
    }

    // Integers keep their digits, whatever their size; other numbers are
    // written in their shortest form that reads back the same, and kept as
    // written when they lie beyond a double's range.
    std::uint32_t number() {
        const std::size_t begin = pos_;
        const auto digits = [&] {
            const std::size_t start = pos_;
            while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
                ++pos_;
            }
            if (pos_ == start) {
                throw NotDocument{};
            }
        };
        if (peek() == '-') {
            ++pos_;
        }
        if (peek() == '0') {
            ++pos_;
        } else {
            digits();
        }
        bool integer = true;
        if (peek() == '.') {
            integer = false;
            ++pos_;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            integer = false;
            ++pos_;
            if (peek() == '+' || peek() == '-') {
                ++pos_;
            }
            digits();
        }
        Span span = document_.inputSpan(begin, pos_);
        if (integer && pos_ - begin == 2 && in_[begin] == '-' && in_[begin + 1] == '0') {
            // An integer has no negative zero.
            span = document_.inputSpan(begin + 1, pos_);
        } else if (!integer) {
            double value = 0;
            const auto parsed = std::from_chars(in_.data() + begin, in_.data() + pos_, value);
            if (parsed.ec == std::errc{}) {
                // The JSON library's own form of a double: fixed notation
                // near 1 with ".0" on whole values, else an exponent.
                span = document_.appendToArena(nlohmann::json(value).dump());
            }
        }
        return document_.addScalar(Kind::number, span);
    }

    std::string_view in_;
    Document& document_;
    std::size_t pos_ = 0;
    std::vector<std::vector<std::uint32_t>> scratch_;
    std::vector<std::uint32_t> memberOrder_;
    std::vector<std::uint32_t> memberScratch_;
    std::string written_;
    std::unordered_map<std::uint32_t, std::string> compactTexts_;
};

// Writes the sorted tree with two spaces of indentation per level; a first
// pass with a counting sink sizes the result, so it is allocated once.
template <class Sink>
void writePretty(const Document& document, std::uint32_t node, std::size_t indent, Sink& sink) {
    const Kind kind = document.kind(node);
    if (!isContainer(kind)) {
        sink.append(document.shown(node));
        return;
    }
    const bool object = kind == Kind::object;
    const std::uint32_t count = document.node(node).length;
    if (count == 0) {
        sink.append(object ? "{}" : "[]");
        return;
    }
    sink.append(object ? "{\n" : "[\n");
    const std::uint32_t* children = document.children(node);
    for (std::uint32_t k = 0; k < count; ++k) {
        sink.spaces(indent + 2);
        if (object) {
            sink.append(document.shown(children[2 * k]));
            sink.append(": ");
            writePretty(document, children[2 * k + 1], indent + 2, sink);
        } else {
            writePretty(document, children[k], indent + 2, sink);
        }
        sink.append(k + 1 < count ? ",\n" : "\n");
    }
    sink.spaces(indent);
    sink.append(object ? "}" : "]");
}

struct CountingSink {
    std::size_t size = 0;
    void append(std::string_view piece) { size += piece.size(); }
    void spaces(std::size_t count) { size += count; }
};

struct StringSink {
    std::string& out;
    void append(std::string_view piece) { out += piece; }
    void spaces(std::size_t count) { out.append(count, ' '); }
};

}  // namespace

std::string prettifiedJSON(std::string_view text) {
    // A byte order mark may lead a UTF-8 document.
    std::string_view body = text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
    const auto first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || (body[first] != '{' && body[first] != '[') || body.size() >= kArenaBit) {
        return std::string(text);
    }
    try {
        Document document(body);
        const std::uint32_t root = Parser(body, document).parseDocument();
        CountingSink counter;
        writePretty(document, root, 0, counter);
        std::string out;
        out.reserve(counter.size);
        StringSink sink{out};
        writePretty(document, root, 0, sink);
        return out;
    } catch (const NotDocument&) {
        return std::string(text);
    }
}

}  // namespace vc
