/*
 * Reads a stored date by trying three text forms in turn and writes dates in just one of them,
 * using forms that are built on first use and never destroyed, so they stay usable while the
 * process exits.
 */
#include "VeloraCloud/database/RowDates.hpp"

namespace vc {

namespace {

const foundation::DateTextForm& internetDateTime() {
    static const foundation::DateTextForm& form = *new foundation::DateTextForm(foundation::DateTextForm::iso8601(true).withFractionDigits(0, 9));
    return form;
}

}  // namespace

const foundation::DateTextForm& powerSyncLegacy() {
    static const foundation::DateTextForm& form = *new foundation::DateTextForm(foundation::DateTextForm::spaceSeparatedZ().withFractionDigits(0, 9));
    return form;
}

const foundation::DateTextForm& powerSyncNoTimezone() {
    static const foundation::DateTextForm& form = *new foundation::DateTextForm(foundation::DateTextForm::unzonedGMT().withFractionDigits(0, 9));
    return form;
}

std::optional<foundation::Date> parseRowDate(std::string_view text) {
    // The first form that parses wins. The form used for writing leads, so rows written by
    // formatRowDate match at the first attempt.
    for (const foundation::DateTextForm* form : {&powerSyncLegacy(), &internetDateTime(), &powerSyncNoTimezone()}) {
        if (auto date = foundation::parseDate(text, *form)) {
            return date;
        }
    }
    return std::nullopt;
}

std::string formatRowDate(foundation::Date date) { return foundation::formatDate(date, powerSyncLegacy()); }

}  // namespace vc
