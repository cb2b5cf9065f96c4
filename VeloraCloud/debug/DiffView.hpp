#pragma once

#include <string>

#include "SwiftUI/View.hpp"

namespace vc {

// Two texts as a line diff: removed lines red with "-", added lines green
// with "+", shared lines plain. The diff is worked out afresh at every body().
struct DiffView {
    std::string oldText;
    std::string newText;

    swiftui::View body() const;
};

}  // namespace vc
