/*
 * Builds the shared holder on the heap, so its destructor never runs at exit.
 */
#include "VeloraCloud/records/AnalyticsDatabaseHolder.hpp"

namespace vc {

AnalyticsDatabaseHolder& AnalyticsDatabaseHolder::shared() {
    static AnalyticsDatabaseHolder* const holder = new AnalyticsDatabaseHolder();
    return *holder;
}

}  // namespace vc
