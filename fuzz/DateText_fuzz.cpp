// Date texts in every form the library reads, each accepted one checked to
// lie within years 1-9999 and to survive a round trip through the forms that
// write all six fractional digits.
#include "Foundation/DateText.hpp"
#include "FuzzSupport.hpp"
#include "VeloraCloud/database/RowDates.hpp"

namespace {

using foundation::DateTextForm;

// Takes a date that a parser has accepted and checks its range, then writes and reads it in
// several forms. The comparison is between dates, not texts, because one date can be spelled in
// more than one way.
void roundTrip(foundation::Date date) {
    const auto micros = date.microsecondsSince1970();
    // Both limits are inclusive, so the first and the last microsecond of the range pass.
    vcfuzz::check(micros >= foundation::kEarliestDateTextMicroseconds &&
                      micros <= foundation::kLatestDateTextMicroseconds,
                  "a parsed date lies outside years 1-9999");
    for (const DateTextForm& form : {DateTextForm::rfc3339(), DateTextForm::spaceSeparatedZ(),
                                     DateTextForm::unzonedGMT()}) {
        const std::string written = foundation::formatDate(date, form);
        vcfuzz::check(foundation::parseDate(written, form) == date, "a written date does not read back");
    }
    vcfuzz::check(vc::parseRowDate(vc::formatRowDate(date)) == date, "a row date does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = vcfuzz::text(data, size);
    // The same input is tried in each form, since a text that one form rejects may be valid in
    // another. Rejection is a normal result and ends that attempt.
    for (const DateTextForm& form :
         {DateTextForm::rfc3339(), DateTextForm::iso8601(true), DateTextForm::iso8601(false),
          DateTextForm::spaceSeparatedZ(), DateTextForm::spaceSeparatedZ().withFractionDigits(0, 9),
          DateTextForm::unzonedGMT().withFractionDigits(0, 9), DateTextForm::day(foundation::TimeZoneKind::gmt),
          DateTextForm::day(foundation::TimeZoneKind::local)}) {
        if (auto date = foundation::parseDate(text, form)) {
            roundTrip(*date);
            // Checks one direction of the agreement between parser and range test; the block at
            // the end checks the other.
            vcfuzz::check(!foundation::isDateTextOutsideYears(text), "an accepted text counts as outside the years");
        }
    }
    if (auto date = vc::parseRowDate(text)) {
        roundTrip(*date);
    }
    if (foundation::isDateTextOutsideYears(text)) {
        vcfuzz::check(!vc::parseRowDate(text) && !foundation::parseDate(text, DateTextForm::rfc3339()),
                      "a text outside the years was accepted");
    }
    return 0;
}
