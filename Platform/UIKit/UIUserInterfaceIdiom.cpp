/*
 * Keeps the process-wide idiom in a function-local atomic, which is initialised on first use, even
 * from another static initialiser.
 */
#include "UIKit/UIUserInterfaceIdiom.hpp"

#include <atomic>

namespace uikit {
namespace {

std::atomic<UIUserInterfaceIdiom>& idiom() {
    static std::atomic<UIUserInterfaceIdiom> value{UIUserInterfaceIdiom::unspecified};
    return value;
}

}  // namespace

UIUserInterfaceIdiom currentUserInterfaceIdiom() { return idiom().load(); }

void setCurrentUserInterfaceIdiom(UIUserInterfaceIdiom value) { idiom().store(value); }

}  // namespace uikit
