#pragma once

#include <string>
#include <string_view>

namespace supabase::url {

// Appends `path` (already encoded, possibly with a query) to `base` with
// exactly one '/' between them, however many either side brings
// ("http://h/" + "/rest/v1" -> "http://h/rest/v1"), keeping any base path.
std::string join(std::string_view base, std::string_view path);

}  // namespace supabase::url
