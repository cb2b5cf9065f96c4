#include "VeloraCloud/models/agent/AgentRecord.hpp"

#include <nlohmann/json.hpp>

namespace Agent {
namespace {

bool isListOfTexts(const nlohmann::json& value) {
    if (!value.is_array()) {
        return false;
    }
    for (const nlohmann::json& element : value) {
        if (!element.is_string()) {
            return false;
        }
    }
    return true;
}

// The compact JSON array text of `list`, as the platform's default JSON
// encoder writes it: no whitespace, standard escapes, non-ASCII as is, and a
// forward slash escaped. No escape that nlohmann writes contains a slash, so
// escaping every slash of its output touches only the slashes of the texts.
std::string arrayText(const nlohmann::json& list, const vccommon::JSONDecodingContext& context,
                      std::string_view column) {
    std::string compact;
    try {
        compact = list.dump();
    } catch (const nlohmann::json::type_error& error) {
        throw vccommon::RecordDecodingError(vccommon::RecordDecodingError::Kind::dataCorrupted,
                                            std::string(context.recordType), std::string(column), error.what());
    }
    std::string text;
    text.reserve(compact.size());
    for (char c : compact) {
        if (c == '/') {
            text += '\\';
        }
        text += c;
    }
    return text;
}

}  // namespace

void decodeListOrText(const vccommon::JSONDecodingContext& context, std::string_view column,
                      std::optional<std::string>& member) {
    const auto it = context.object.find(column);
    if (it != context.object.end() && isListOfTexts(*it)) {
        member = arrayText(*it, context, column);
        return;
    }
    vccommon::decodeStandardMember(context, column, member);
}

}  // namespace Agent
