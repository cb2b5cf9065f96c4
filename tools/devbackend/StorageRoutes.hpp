/*
 * Declares the two entry points that set up object storage: its table and its routes.
 */
#pragma once

#include "tools/devbackend/Context.hpp"
#include "tools/devbackend/Router.hpp"

namespace devbackend {

struct StorageRoutes {
    static void createSchema(Database::Transaction& tx);
    static void add(Router& router, Context& ctx);
};

}  // namespace devbackend
