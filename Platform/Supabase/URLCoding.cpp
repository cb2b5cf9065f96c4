/*
 * Joins a base URL and a path with a single slash.
 */
#include "Supabase/URLCoding.hpp"

namespace supabase::url {

std::string join(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    std::string out(base);
    if (!path.empty()) {
        out.push_back('/');
        out.append(path);
    }
    return out;
}

}  // namespace supabase::url
