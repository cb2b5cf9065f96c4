#pragma once

namespace velmodels {

// A system symbol that a screen shows in place of an image that is missing
// or still loading.
enum class SystemSymbol {
    photo,
    doc,
    folder,
    person,
    link,
    questionmark,
};

}  // namespace velmodels
