#pragma once

#include <string>

#include "SwiftUI/View.hpp"

namespace vc {

// Two texts as a line diff: removed lines red with "-", added lines green
// with "+", shared lines plain. The diff is worked out at every body(), which
// its hosting controller evaluates once per pair of texts shown, not per frame.
struct DiffView {
    std::string oldText;
    std::string newText;

    swiftui::View body() const;
};

}  // namespace vc
