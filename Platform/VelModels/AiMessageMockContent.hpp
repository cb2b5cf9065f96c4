#pragma once

#include <string>
#include <vector>

// Sample texts of an AI assistant's replies, for demonstration screens.
namespace velmodels::AiMessageMockContent {

// What the heads-up display shows when the debug menu asks it to.
struct HUD {
    HUD() = delete;

    // A reply of one line.
    static const std::string shortText;
    // A reply of several paragraphs, longer than the display's collapsed height.
    static const std::string longBody;
    // A reply of a few sentences.
    static const std::string mediumBody;
    // A question with choices.
    static const std::string pickerTitle;
    static const std::vector<std::string> pickerOptions;
};

}  // namespace velmodels::AiMessageMockContent
