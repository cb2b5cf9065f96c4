#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/UUID.hpp"

namespace vc {

// One displayed line of a line diff.
struct DiffLine {
    enum class LineType { insert, remove, unchanged };

    foundation::UUID id;  // new for every line made; holds within one diff only
    LineType type = LineType::unchanged;
    std::string text;     // without its line-end character
};

// The lines of `text`, split at every newline character on its own (LF, VT,
// FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR): CR LF leaves an empty
// line between them, a trailing newline an empty last line, and an empty
// text is one empty line. `text` is UTF-8.
std::vector<std::string_view> splitLines(std::string_view text);

// An edit script from `oldLines` to `newLines`, as a flag per line:
// removed[j] for old line j, inserted[i] for new line i. Lines compare as
// whole texts by canonical equivalence ("\u00E9" equals "e\u0301"); a line
// that is not valid UTF-8 equals only its own bytes. The script is a
// shortest one unless finding that would be too expensive (texts that share
// many lines in another order); then it is a valid one close to the
// shortest, found in bounded time. Runs in memory linear in the number of
// lines, whatever the distance between the texts.
struct LineEdits {
    std::vector<bool> removed;
    std::vector<bool> inserted;
};
LineEdits shortestEdits(const std::vector<std::string_view>& oldLines, const std::vector<std::string_view>& newLines);

// The two texts as a line diff: shared lines unchanged (shown as the old
// text has them), and in a changed block all removed lines before the
// inserted ones.
std::vector<DiffLine> diffLines(std::string_view oldText, std::string_view newText);

}  // namespace vc
