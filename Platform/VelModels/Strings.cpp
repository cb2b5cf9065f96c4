/*
 * Builds event names that carry failure details by joining a fixed head and three parts with
 * underscores.
 */
#include "VelModels/Strings.hpp"

namespace velmodels::String {

namespace {
// An empty part still gets its underscore: code 400, no error and msg "bad" end in "_400__bad".
std::string joined(std::string_view head, std::string_view a, std::string_view b, std::string_view c) {
    std::string name(head);
    for (std::string_view part : {a, b, c}) {
        name += '_';
        name += part;
    }
    return name;
}
}  // namespace

std::string setSessionAPI(long code, std::string_view error, std::string_view msg) {
    return joined("supabase_set_session_api", std::to_string(code), error, msg);
}

std::string supabasePKCE(std::string_view code, std::string_view error, std::string_view msg) {
    return joined("supabase_pkce", code, error, msg);
}

}  // namespace velmodels::String
