/*
 * Defines the sample reply texts, in three lengths plus a question with its choices. They are
 * ordinary static objects, so a static initializer in another source file may run before they are
 * built.
 */
#include "VelModels/AiMessageMockContent.hpp"

namespace velmodels::AiMessageMockContent {

const std::string HUD::shortText = "Done! I've added the meeting to your calendar.";

// Adjacent literals join with nothing between them, so the space or blank line that ends a piece
// is the only separator; drop it and two words run together.
const std::string HUD::longBody =
    "Here is a summary of the three documents you shared.\n\n"
    "The quarterly report shows revenue up 12% on the previous quarter, driven mostly by the new subscription "
    "plans; costs rose by 4%, almost all of it in hosting.\n\n"
    "The product brief proposes moving the offline mode into the next release and dropping the legacy export "
    "format. It asks for a decision on both by the end of the month.\n\n"
    "The meeting notes list four open questions: the launch date, the pricing of the team plan, who owns the "
    "migration guide, and whether the beta group should grow before launch.\n\n"
    "Would you like me to draft answers to the open questions, or turn the summary into an e-mail?";

const std::string HUD::mediumBody =
    "I found two flights that fit your dates. The morning one is cheaper but has a stop in Munich; "
    "the afternoon one is direct and lands at 18:40. Shall I hold a seat on either?";

const std::string HUD::pickerTitle = "Which format should the export use?";

// Five answers to the question in pickerTitle, held in this order.
const std::vector<std::string> HUD::pickerOptions = {"PDF", "Word document", "Markdown", "Plain text", "HTML page"};

}  // namespace velmodels::AiMessageMockContent
