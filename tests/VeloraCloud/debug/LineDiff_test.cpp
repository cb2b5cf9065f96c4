/*
 * Checks how text is split into lines, how two texts are compared line by line, and how the result
 * is drawn as rows. Fixed tables of inputs pin the exact output for chosen cases, while a seeded
 * random run compares the edit script with an independently computed longest common subsequence.
 * Both the script and the finished diff are tested there, since the script marks lines by index
 * and the diff puts them in display order. The last test resolves the view into a tree and reads
 * the rows' modifiers from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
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

// Copies the pieces into owned strings, so the result compares directly with the expected vectors
// and does not depend on how long the text lives.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> out;
    for (auto line : vc::splitLines(text)) {
        out.emplace_back(line);
    }
    return out;
}

TEST(LineDiffTest, EveryNewlineCharacterSeparatesOnItsOwn) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Some literals are broken after a hex escape because a following b or c would be read as
    // another hex digit. The last case shares the bytes E2 80 with the two separators above it, so
    // matching on that prefix alone would cut the character apart.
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
    // PrintToString escapes control characters, which keeps a failing case readable.
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.text), c.lines) << testing::PrintToString(c.text);
    }
}

using Expected = std::vector<std::pair<Type, std::string>>;

// Drops the identities, which differ on each call, so that type and text alone are compared.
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
    // An empty text counts as one empty line, not as no lines, which is why "empty old" begins by
    // removing "". In the CR LF case the old text splits into a, "", b, "", c, so the two empty
    // lines are removed and the letters stay unchanged.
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
    // Gives four lines: a unchanged, b and c removed, x inserted. The set would shrink below four
    // if two of them shared an identity.
    const auto lines = vc::diffLines("a\nb\nc", "a\nx");
    std::set<foundation::UUID> ids;
    for (const auto& line : lines) {
        ids.insert(line.id);
        // In 8-4-4-4-12 form the version digit follows eight digits, a dash, four digits and a
        // dash, so it sits at index 14.
        EXPECT_EQ(line.id.uuidString()[14], '4') << "version 4";
    }
    EXPECT_EQ(ids.size(), lines.size());
    // Equal input still gives new identities, so they cannot be derived from the text or the
    // line's position.
    EXPECT_NE(vc::diffLines("a", "a")[0].id, vc::diffLines("a", "a")[0].id);
}

// The length of a longest common subsequence, by the textbook table.
std::size_t lcsLength(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    // Row 0 and column 0 stand for an empty prefix and stay zero, which lets the loops look back
    // from index 1 without a special case.
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // A match extends the diagonal; otherwise the better neighbour is carried on. For a,
            // b, c against a, x, c the diagonal reads 1, 1, 2, so the result is 2.
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
        }
    }
    return t[a.size()][b.size()];
}

TEST(LineDiffTest, RandomTextsGetAConsistentAndShortestScript) {
    // The fixed seed produces the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(20260101);
    for (int round = 0; round < 400; ++round) {
        // Few distinct lines, so texts share lines in many ways.
        const auto text = [&] {
            std::string out;
            // Zero to eleven lettered lines. The newline after each letter adds a final empty
            // line, so n letters split into n + 1 lines, and zero letters still give one.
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
        std::vector<std::string_view> keptOld;
        std::vector<std::string_view> keptNew;
        for (std::size_t j = 0; j < oldLines.size(); ++j) {
            // The removed flags are indexed by old line and the inserted flags by new line, so the
            // two sides need separate loops.
            if (!edits.removed[j]) {
                keptOld.push_back(oldLines[j]);
            }
        }
        for (std::size_t i = 0; i < newLines.size(); ++i) {
            if (!edits.inserted[i]) {
                keptNew.push_back(newLines[i]);
            }
        }
        ASSERT_EQ(keptOld, keptNew) << oldText << "|" << newText;
        // ...and as long as any common subsequence.
        ASSERT_EQ(keptOld.size(), lcsLength(oldLines, newLines)) << oldText << "|" << newText;

        // The walk shows every old line once and every new line once, in order.
        std::string rebuiltOld;
        std::string rebuiltNew;
        for (const auto& line : vc::diffLines(oldText, newText)) {
            // An unchanged line goes into both rebuilt texts, a removal into the old one and an
            // insertion into the new one.
            if (line.type != Type::insert) {
                rebuiltOld += line.text + "\n";
            }
            if (line.type != Type::remove) {
                rebuiltNew += line.text + "\n";
            }
        }
        // The rebuild ends each line with a newline, one more than the text has. "a\n" is the
        // lines a and "", which rebuild to "a\n\n".
        ASSERT_EQ(rebuiltOld, oldText + "\n");
        ASSERT_EQ(rebuiltNew, newText + "\n");
    }
}

TEST(DiffViewTest, RowsCarryTheirPrefixColourAndBackground) {
    using namespace swiftui;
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
    // Stops the test on a wrong count, because the loop below indexes the children by the expected
    // rows.
    ASSERT_EQ(tree.node().children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const View& row = tree.node().children[i];
        EXPECT_EQ(row.node().verticalAlignment, VerticalAlignment::top);
        EXPECT_EQ(row.texts(), (std::vector<std::string>{expected[i].prefix, expected[i].text}));
        ASSERT_NE(row.modifier<modifier::Background>(), nullptr);
        EXPECT_EQ(row.modifier<modifier::Background>()->color, expected[i].background);
        const View& prefix = row.node().children[0];
        EXPECT_EQ(prefix.modifier<modifier::ForegroundColor>()->color, expected[i].color);
        // A fixed width for the prefix makes the texts of all rows start at the same place,
        // whichever sign is shown.
        EXPECT_EQ(prefix.modifier<modifier::Frame>()->width, 15);
        EXPECT_EQ(prefix.modifier<modifier::FontChoice>()->font.design, Font::Design::monospaced);
        const View& text = row.node().children[1];
        EXPECT_EQ(text.modifier<modifier::Frame>()->maxWidth, infinity);
        // Not fixed horizontally but fixed vertically: a long line wraps to the width it is
        // offered and keeps its full height instead of being truncated.
        EXPECT_FALSE(text.modifier<modifier::FixedSize>()->horizontal);
        EXPECT_TRUE(text.modifier<modifier::FixedSize>()->vertical);
    }
}

}  // namespace
