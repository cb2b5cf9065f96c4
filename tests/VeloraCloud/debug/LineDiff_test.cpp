/*
 * Checks line diffing from the split into lines, through the edit script and the display lines, to
 * the rows the view draws. A script is judged by what it keeps: keptLines drops the marked lines
 * on both sides, the two remainders must be equal, and their length is held against a longest
 * common subsequence worked out here. A plain table gives that length for short texts and a
 * bit-vector count gives it for long ones, and the random test compares the two. Lines are views
 * into their text, so the tests keep a text alive while they use its lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SwiftUI/View.hpp"
#include "VeloraCloud/debug/DiffView.hpp"
#include "VeloraCloud/debug/LineDiff.hpp"

namespace {

using vc::DiffLine;
using Type = DiffLine::LineType;

// Copies the views into strings, so that the result can be compared with a case's expected lines
// and does not depend on `text` staying alive.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> out;
    for (auto line : vc::splitLines(text)) {
        out.emplace_back(line);
    }
    return out;
}

// The lines an edit script keeps: those of `lines` its flags do not mark.
template <class Lines, class Flags>
std::vector<std::string_view> keptLines(const Lines& lines, const Flags& changed) {
    // `changed` must hold a flag for every index of `lines`. The result holds views into the same
    // text as `lines`, so it must not outlive that text.
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!changed[i]) {
            kept.push_back(lines[i]);
        }
    }
    return kept;
}

TEST(LineDiffTest, EveryNewlineCharacterSeparatesOnItsOwn) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A text has one line more than it has separators: "" gives one empty line, and "a\r\nb" gives
    // three because CR and LF each end a line. Some literals are broken in two because a hex
    // escape takes in all hex digits that follow, so "\x85" directly before b or c would be read
    // as one longer escape.
    const std::vector<Case> cases = {
        {"", {""}},
        {"a", {"a"}},
        {"a\n", {"a", ""}},
        {"a\r\nb", {"a", "", "b"}},
        {"a\vb\fc\rd", {"a", "b", "c", "d"}},
        {"a\xC2\x85" "b", {"a", "b"}},            // NEL
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", {"a", "b", "c"}},  // LINE and PARAGRAPH SEPARATOR
        {"\xC3\xA9\xE2\x80\xA6", {"\xC3\xA9\xE2\x80\xA6"}},      // other multi-byte text stays whole
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.text), c.lines) << testing::PrintToString(c.text);
    }
}

using Expected = std::vector<std::pair<Type, std::string>>;

// Leaves out the ids, which differ from run to run, so that a diff can be compared with a fixed
// expectation.
Expected shape(const std::vector<DiffLine>& lines) {
    Expected out;
    for (const auto& line : lines) {
        out.emplace_back(line.type, line.text);
    }
    return out;
}

TEST(LineDiffTest, DiffsShowSharedLinesAndPutRemovalsBeforeInsertions) {
    struct Case {
        std::string name, oldText, newText;
        Expected lines;
    };
    // An empty text still has one empty line, which is why "empty old" expects a removed "" before
    // the insertions. In the CR LF case the old text splits into a, "", b, "", c, so the two empty
    // lines are removed and the letters stay unchanged. "changed block" pins the order within a
    // block: both removals come first, not b, x, c, y.
    const std::vector<Case> cases = {
        {"equal", "a\nb", "a\nb", {{Type::unchanged, "a"}, {Type::unchanged, "b"}}},
        {"both empty", "", "", {{Type::unchanged, ""}}},
        {"empty old", "", "a\nb", {{Type::remove, ""}, {Type::insert, "a"}, {Type::insert, "b"}}},
        {"changed middle", "a\nb\nc", "a\nx\nc",
         {{Type::unchanged, "a"}, {Type::remove, "b"}, {Type::insert, "x"}, {Type::unchanged, "c"}}},
        {"CR LF against LF", "a\r\nb\r\nc", "a\nb\nc",
         {{Type::unchanged, "a"}, {Type::remove, ""}, {Type::unchanged, "b"}, {Type::remove, ""},
          {Type::unchanged, "c"}}},
        {"changed block", "a\nb\nc\nd", "a\nx\ny\nd",
         {{Type::unchanged, "a"}, {Type::remove, "b"}, {Type::remove, "c"}, {Type::insert, "x"}, {Type::insert, "y"},
          {Type::unchanged, "d"}}},
        {"disjoint", "a\nb", "c", {{Type::remove, "a"}, {Type::remove, "b"}, {Type::insert, "c"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape(vc::diffLines(c.oldText, c.newText)), c.lines) << c.name;
    }
}

TEST(LineDiffTest, EveryLineGetsItsOwnIdentity) {
    // Gives four lines: a unchanged, b and c removed, x inserted.
    const auto lines = vc::diffLines("a\nb\nc", "a\nx");
    std::set<foundation::UUID> ids;
    for (const auto& line : lines) {
        ids.insert(line.id);
        // The text form groups its digits 8-4-4-4-12, so index 14, just after the second dash, is
        // the version digit.
        EXPECT_EQ(line.id.uuidString()[14], '4') << "version 4";
    }
    EXPECT_EQ(ids.size(), lines.size());
    // The same input diffed twice gets different ids, so an id cannot stand for a line's content
    // or position.
    EXPECT_NE(vc::diffLines("a", "a")[0].id, vc::diffLines("a", "a")[0].id);
}

// The length of a longest common subsequence, by the textbook table.
std::size_t lcsLength(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    // Row 0 and column 0 stand for an empty prefix and stay 0, so the loops can look back one step
    // from index 1 without a special case.
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Equal lines extend the best result of both shorter prefixes. Otherwise one of the
            // two last lines is left out, whichever loses less.
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
        }
    }
    return t[a.size()][b.size()];
}

// The length of a longest common subsequence of two long texts, 64 cells of
// the table at a time (the bit-vector form of the same recurrence).
std::size_t lcsLengthOfLongTexts(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    // Rounds up, so 64 lines take one word and 65 take two.
    const std::size_t words = (b.size() + 63) / 64;
    // For each distinct line of b, a mask with bit j set where b[j] is that line.
    std::map<std::string_view, std::vector<std::uint64_t>> matches;
    for (std::size_t j = 0; j < b.size(); ++j) {
        auto& mask = matches[b[j]];
        // Fills with zeros the first time a line is met. For a repeated line the size is already
        // right and the earlier bits stay.
        mask.resize(words, 0);
        mask[j / 64] |= std::uint64_t{1} << (j % 64);
    }
    // Used for a line that b does not contain. With an empty mask u and the carry stay 0, and v
    // comes out unchanged.
    const std::vector<std::uint64_t> none(words, 0);
    // A zero bit j means that the common length grows at b[j]. All ones is therefore the state
    // before any line of a: length 0 everywhere.
    std::vector<std::uint64_t> v(words, ~std::uint64_t{0});
    for (const auto line : a) {
        const auto found = matches.find(line);
        const auto& m = found == matches.end() ? none : found->second;
        // The words act as one long number, lowest word first, so the carry runs from word to word
        // but starts afresh for each line of a.
        std::uint64_t carry = 0;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t u = v[w] & m[w];
            const std::uint64_t sum = v[w] + u + carry;
            // The addition wrapped if the sum fell below v[w]. With a carry coming in, a sum equal
            // to v[w] also means a wrap, since u was then all ones; without one it only means that
            // u was 0.
            carry = (sum < v[w] || (carry != 0 && sum == v[w])) ? 1 : 0;
            // u is a subset of v's bits, so the subtraction never borrows. Example: for b = x, y
            // and the line y, v is all ones and u is binary 10; the sum wraps to 1, v - u clears
            // bit 1, and their union has its one zero at bit 1, a common length of 1.
            v[w] = sum | (v[w] - u);
        }
    }
    std::size_t zeros = 0;
    // Stops at b.size(), because the spare high bits of the last word stand for no line.
    for (std::size_t j = 0; j < b.size(); ++j) {
        zeros += (v[j / 64] >> (j % 64) & 1) == 0 ? 1 : 0;
    }
    return zeros;
}

TEST(LineDiffTest, RandomTextsGetAConsistentAndShortestScript) {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(20260101);
    for (int round = 0; round < 400; ++round) {
        // Few distinct lines, so texts share lines in many ways.
        const auto text = [&] {
            std::string out;
            // Zero to eleven lines, each ended by a newline, so the split adds an empty last line
            // and an empty text is among the inputs.
            const int lines = static_cast<int>(random() % 12);
            for (int i = 0; i < lines; ++i) {
                out += static_cast<char>('a' + random() % 4);
                out += '\n';
            }
            return out;
        };
        const std::string oldText = text();
        const std::string newText = text();
        const auto oldLines = vc::splitLines(oldText);
        const auto newLines = vc::splitLines(newText);
        const auto edits = vc::shortestEdits(oldLines, newLines);

        // The lines kept on both sides are the same sequence...
        const auto keptOld = keptLines(oldLines, edits.removed);
        const auto keptNew = keptLines(newLines, edits.inserted);
        ASSERT_EQ(keptOld, keptNew) << oldText << "|" << newText;
        // ...and as long as any common subsequence.
        ASSERT_EQ(keptOld.size(), lcsLength(oldLines, newLines)) << oldText << "|" << newText;
        // Checks the bit-vector count against the table here, since the long texts rely on it
        // alone.
        ASSERT_EQ(lcsLengthOfLongTexts(oldLines, newLines), keptOld.size()) << "the long texts' measure agrees";

        // The walk shows every old line once and every new line once, in order.
        std::string rebuiltOld;
        std::string rebuiltNew;
        for (const auto& line : vc::diffLines(oldText, newText)) {
            if (line.type != Type::insert) {
                rebuiltOld += line.text + "\n";
            }
            if (line.type != Type::remove) {
                rebuiltNew += line.text + "\n";
            }
        }
        // The rebuild ends every line with a newline, the last one too, hence the extra one here:
        // "a\n" splits into "a" and "", which rebuild to "a\n\n".
        ASSERT_EQ(rebuiltOld, oldText + "\n");
        ASSERT_EQ(rebuiltNew, newText + "\n");
    }
}

TEST(LineDiffTest, LinesCompareByCanonicalEquivalenceAndShowTheOldText) {
    struct Case {
        std::string name, oldText, newText;
        Expected lines;
    };
    const std::string composed = "caf\xC3\xA9";       // U+00E9
    const std::string decomposed = "cafe\xCC\x81";    // e, U+0301
    // Where two spellings are equivalent, the expected line carries the old text's bytes. In the
    // invalid case FE and FD must differ, which they would not if both were first turned into the
    // same replacement character.
    const std::vector<Case> cases = {
        {"composed against decomposed", "a\n" + composed + "\nb", "a\n" + decomposed + "\nb",
         {{Type::unchanged, "a"}, {Type::unchanged, composed}, {Type::unchanged, "b"}}},
        {"decomposed against composed", decomposed, composed, {{Type::unchanged, decomposed}}},
        // Two marks below and above in either order are one text.
        {"marks in another order", "a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81", {{Type::unchanged, "a\xCC\x81\xCC\xA3"}}},
        {"Hangul syllable against its letters", "\xEA\xB0\x80", "\xE1\x84\x80\xE1\x85\xA1",
         {{Type::unchanged, "\xEA\xB0\x80"}}},
        {"a mark makes another letter", "e", "e\xCC\x81", {{Type::remove, "e"}, {Type::insert, "e\xCC\x81"}}},
        {"invalid UTF-8 equals its own bytes", "\xFF\n\xFE", "\xFF\n\xFD",
         {{Type::unchanged, "\xFF"}, {Type::remove, "\xFE"}, {Type::insert, "\xFD"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape(vc::diffLines(c.oldText, c.newText)), c.lines) << c.name;
    }
}

// Long texts: one pair with scattered edits, whose script stays the
// shortest, and pairs that share all their lines in another order, far too
// far apart for a shortest script at a bounded cost, whose script is still
// valid and close to the shortest.
TEST(LineDiffTest, LongTextsGetAValidScriptThatIsShortestWhileTheirDistanceIsSmall) {
    std::mt19937 random(20270103);
    // Each call goes on from the generator state the last one left, so two calls with the same
    // arguments give different texts.
    const auto drawn = [&](int count, int kinds) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += std::to_string(random() % static_cast<unsigned>(kinds)) + "\n";
        }
        return out;
    };
    std::string numbered;
    std::string edited;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        numbered += line;
        // In every hundred lines one is reworded and one dropped. Over 20000 lines that is 200
        // rewordings, at a removal and an insertion each, and 200 removals: a shortest script of
        // 600 edits.
        edited += i % 100 == 7 ? "edited " + line : i % 100 == 57 ? "" : line;
    }
    struct Case {
        std::string name, oldText, newText;
        double ratio;  // allowed script length over the shortest
    };
    const std::vector<Case> cases = {
        {"scattered edits", numbered, edited, 1.0},
        {"three lines reordered", drawn(12000, 3), drawn(12000, 3), 1.1},
        {"fifty lines reordered", drawn(12000, 50), drawn(12000, 50), 1.1},
    };
    for (const auto& c : cases) {
        const auto oldLines = vc::splitLines(c.oldText);
        const auto newLines = vc::splitLines(c.newText);
        const auto edits = vc::shortestEdits(oldLines, newLines);
        const auto keptOld = keptLines(oldLines, edits.removed);
        const auto keptNew = keptLines(newLines, edits.inserted);
        ASSERT_EQ(keptOld, keptNew) << c.name;
        // Each kept line saves one removal and one insertion, hence the factor of 2.
        const std::size_t shortest = oldLines.size() + newLines.size() - 2 * lcsLengthOfLongTexts(oldLines, newLines);
        const std::size_t length = oldLines.size() + newLines.size() - 2 * keptOld.size();
        // A valid script cannot be shorter than the shortest, so a ratio of 1.0 demands an exact
        // match.
        EXPECT_LE(static_cast<double>(length), c.ratio * static_cast<double>(shortest)) << c.name;

        // A removed or unchanged line counts for the old text, an inserted or unchanged one for
        // the new.
        std::size_t shownOld = 0;
        std::size_t shownNew = 0;
        for (const auto& line : vc::diffLines(c.oldText, c.newText)) {
            shownOld += line.type != Type::insert ? 1 : 0;
            shownNew += line.type != Type::remove ? 1 : 0;
        }
        EXPECT_EQ(shownOld, oldLines.size()) << c.name;
        EXPECT_EQ(shownNew, newLines.size()) << c.name;
    }
}

TEST(DiffViewTest, RowsCarryTheirPrefixColourAndBackground) {
    using namespace swiftui;
    // This pair gives one row of each type: a unchanged, b removed, c inserted.
    const View tree = View(vc::DiffView{"a\nb", "a\nc"}).resolved();
    ASSERT_EQ(tree.kind(), View::Kind::vstack);
    EXPECT_EQ(tree.node().horizontalAlignment, HorizontalAlignment::leading);
    EXPECT_EQ(tree.node().spacing, 0);
    struct Row {
        std::string prefix, text;
        Color color, background;
    };
    const std::vector<Row> expected = {
        {" ", "a", Color::primary(), Color::clear()},
        {"-", "b", Color::red(), Color::red().opacity(0.1)},
        {"+", "c", Color::green(), Color::green().opacity(0.1)},
    };
    // Must hold before the loop, which indexes the children by the expected rows.
    ASSERT_EQ(tree.node().children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const View& row = tree.node().children[i];
        EXPECT_EQ(row.node().verticalAlignment, VerticalAlignment::top);
        EXPECT_EQ(row.texts(), (std::vector<std::string>{expected[i].prefix, expected[i].text}));
        ASSERT_NE(row.modifier<modifier::Background>(), nullptr);
        EXPECT_EQ(row.modifier<modifier::Background>()->color, expected[i].background);
        const View& prefix = row.node().children[0];
        EXPECT_EQ(prefix.modifier<modifier::ForegroundColor>()->color, expected[i].color);
        EXPECT_EQ(prefix.modifier<modifier::Frame>()->width, 15);
        EXPECT_EQ(prefix.modifier<modifier::FontChoice>()->font.design, Font::Design::monospaced);
        const View& text = row.node().children[1];
        EXPECT_EQ(text.modifier<modifier::Frame>()->maxWidth, infinity);
        // Not fixed in width but fixed in height, so a long line wraps and its row grows instead
        // of cutting the text off.
        EXPECT_FALSE(text.modifier<modifier::FixedSize>()->horizontal);
        EXPECT_TRUE(text.modifier<modifier::FixedSize>()->vertical);
    }
}

}  // namespace
