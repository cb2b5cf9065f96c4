#pragma once

#include <string>

#include "Foundation/Error.hpp"

namespace vccommon {

// A record that could not be built from its JSON object, row or field values.
// Names the record type and the column key at fault (empty when the input as
// a whole was wrong, for instance not an object).
class RecordDecodingError : public foundation::Error {
public:
    enum class Kind {
        keyNotFound,    // the required "id" is missing
        valueNotFound,  // the required "id" is null
        typeMismatch,   // a value of another JSON type than the field's
        dataCorrupted,  // the right type, but not a value of the field (a date text in no known form, an
                        // integer out of range or with a fraction)
    };

    RecordDecodingError(Kind kind, std::string recordType, std::string column, std::string detail)
        : kind_(kind), recordType_(std::move(recordType)), column_(std::move(column)), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const std::string& recordType() const { return recordType_; }
    const std::string& column() const { return column_; }
    const std::string& detail() const { return detail_; }

    std::string description() const override {
        std::string text = "Cannot decode " + recordType_;
        if (!column_.empty()) {
            text += " field \"" + column_ + "\"";
        }
        return text + ": " + detail_;
    }

private:
    Kind kind_;
    std::string recordType_;
    std::string column_;
    std::string detail_;
};

}  // namespace vccommon
