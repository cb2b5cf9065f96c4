/*
 * Draws the difference between two texts as a column of coloured rows. body() gets the lines from
 * diffLines, picks a sign and colours from each line's type, and stacks the rows in the order the
 * diff returned them.
 */
#include "VeloraCloud/debug/DiffView.hpp"

#include "VeloraCloud/debug/LineDiff.hpp"

namespace vc {

swiftui::View DiffView::body() const {
    using namespace swiftui;
    const Font font = Font::system(Font::TextStyle::caption, Font::Design::monospaced);
    ViewList rows;
    for (const auto& line : diffLines(oldText, newText)) {
        // These starting values are the look of an unchanged line. Its prefix is a space so that
        // the sign column is filled in each row.
        std::string prefix = " ";
        Color color = Color::primary();
        Color background = Color::clear();
        switch (line.type) {
            case DiffLine::LineType::insert:
                prefix = "+";
                color = Color::green();
                background = Color::green().opacity(0.1);
                break;
            case DiffLine::LineType::remove:
                prefix = "-";
                color = Color::red();
                background = Color::red().opacity(0.1);
                break;
            case DiffLine::LineType::unchanged:
                break;
        }
        // The sign has a fixed width of 15, which makes the texts start at the same place in each
        // row. The padding comes before the background, so the tint covers it as well.
        rows.push_back(HStack({Text(prefix).font(font).foregroundColor(color).frame(15, std::nullopt,
                                                                                    Alignment::leading()),
                               Text(line.text)
                                   .font(font)
                                   .foregroundColor(color)
                                   .fixedSize(false, true)
                                   .frame({.maxWidth = infinity, .alignment = Alignment::leading()})},
                              VerticalAlignment::top, 4)
                           .padding(Edge::vertical, 2)
                           .background(background));
    }
    // With no spacing between rows, the tints of neighbouring changed lines join into one block.
    return VStack(std::move(rows), HorizontalAlignment::leading, 0);
}

}  // namespace vc
