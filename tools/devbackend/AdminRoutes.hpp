/*
 * Declares the call that registers the admin endpoints on a Router.
 */
#pragma once

#include "tools/devbackend/Context.hpp"
#include "tools/devbackend/Router.hpp"

namespace devbackend {

struct AdminRoutes {
    static void add(Router& router, Context& ctx);
};

}  // namespace devbackend
