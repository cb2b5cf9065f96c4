#include "VeloraCloudCore/DeviceLanguage.hpp"

#include <optional>
#include <string_view>

#include "Foundation/ProcessInfo.hpp"

namespace vccore {

namespace {

// "de_CH.UTF-8@euro" -> "de"; none unless the part before any separator is
// two or three letters.
std::optional<std::string> languageCode(std::string_view locale) {
    const auto end = locale.find_first_of("_.@-");
    const auto code = locale.substr(0, end);
    if (code.size() < 2 || code.size() > 3) {
        return std::nullopt;
    }
    std::string lowered;
    for (char c : code) {
        if (c >= 'A' && c <= 'Z') {
            lowered += static_cast<char>(c - 'A' + 'a');
        } else if (c >= 'a' && c <= 'z') {
            lowered += c;
        } else {
            return std::nullopt;
        }
    }
    return lowered;
}

}  // namespace

std::string getDeviceLanguage() {
    if (auto list = foundation::ProcessInfo::environment("LANGUAGE")) {
        std::string_view entries = *list;
        while (!entries.empty()) {
            const auto colon = entries.find(':');
            if (auto code = languageCode(entries.substr(0, colon))) {
                return *code;
            }
            entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = foundation::ProcessInfo::environment(name);
        if (!value || value->empty()) {
            continue;
        }
        // The first variable that is set decides, as it does for the C
        // library; "C" or "POSIX" there means no language was chosen.
        if (auto code = languageCode(*value)) {
            return *code;
        }
        break;
    }
    return "en";
}

}  // namespace vccore
