/*
 * Turns a result row of a SqlCursor into a record, and a record's field values into SQL
 * parameters. rowFieldList works out a type's stored fields once and shares them through a locked,
 * process-wide cache. RowPlan::prepareFor must run before fill: it pairs the cursor's columns with
 * those fields, and fill then walks the pairs for the current row. Values go either through typed
 * readers built on the readColumnInto overloads or, when no readers were given, through readColumn
 * and the descriptor's set. On both paths a refused value counts as absent, while a bad date text
 * throws.
 */
#include "VeloraCloud/database/RowCodec.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "Foundation/DateText.hpp"
#include "PowerSync/SqliteError.hpp"
#include "VeloraCloudCommon/RecordCodingError.hpp"

namespace vc::detail {

namespace {

using vccommon::FieldKind;
using vccommon::FieldValue;
using vccommon::RecordDecodingError;

// Drops underscores and lowers only the letters A to Z, byte by byte, so the result does not
// depend on the locale and other bytes pass unchanged: "User_ID" gives "userid". Field names and
// column names must both go through here to be comparable.
std::string folded(std::string_view name) {
    std::string result;
    result.reserve(name.size());
    for (char c : name) {
        if (c == '_') {
            continue;
        }
        result.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return result;
}

// An empty optional becomes the std::monostate alternative, which fill takes as "try the next
// column".
template <class T>
FieldValue present(std::optional<T>&& value) {
    return value ? FieldValue(std::move(*value)) : FieldValue();
}

// Text that parseRowDate cannot read throws instead of counting as absent, so it ends the decoding
// of the whole row. The message tells a well-formed date outside the year range from text in no
// known form.
foundation::Date dateFrom(const std::string& text, std::string_view typeName, std::string_view field) {
    if (auto date = parseRowDate(text)) {
        return *date;
    }
    throw RecordDecodingError(RecordDecodingError::Kind::dataCorrupted, std::string(typeName), std::string(field),
                              (foundation::isDateTextOutsideYears(text) ? "Date outside years 1-9999: "
                                                                        : "Invalid date format: ") +
                                  text);
}

// The column as the field's kind reads it; none for NULL and for a value the
// read refuses (the row then decodes as if the column were absent).
FieldValue readColumn(const powersync::SqlCursor& cursor, int column, const vccommon::FieldDescriptor& field,
                      std::string_view typeName) {
    // Declared outside the try because the date is parsed after it: a refused read yields no
    // value, but a text that was read and does not parse must fail the row through dateFrom.
    std::optional<std::string> dateText;
    try {
        switch (field.kind) {
            case FieldKind::text:
            case FieldKind::optionalText: return present(cursor.getStringOptional(column));
            case FieldKind::optionalBool: return present(cursor.getBooleanOptional(column));
            case FieldKind::optionalInteger:
            case FieldKind::optionalInt64: return present(cursor.getIntOptional(column));
            case FieldKind::optionalDecimal: return present(cursor.getDoubleOptional(column));
            case FieldKind::optionalDate: dateText = cursor.getStringOptional(column); break;
            case FieldKind::alwaysEmptyDate: return {};
        }
    } catch (const powersync::SqliteError&) {
        return {};
    }
    if (!dateText) {
        return {};
    }
    return dateFrom(*dateText, typeName, field.column);
}

}  // namespace

// A getter that refuses the column's value (one of another kind) leaves the
// field as if the column were absent, like NULL.
bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::string& member) {
    // The member is written only when a value was read, so after false it is unchanged and fill
    // can try another column on it.
    try {
        if (auto text = cursor.getStringOptional(column)) {
            member = std::move(*text);
            return true;
        }
    } catch (const powersync::SqliteError&) {
    }
    return false;
}

bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<std::string>& member) {
    try {
        if (auto text = cursor.getStringOptional(column)) {
            member = std::move(text);
            return true;
        }
    } catch (const powersync::SqliteError&) {
    }
    return false;
}

bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<bool>& member) {
    try {
        if (auto value = cursor.getBooleanOptional(column)) {
            member = value;
            return true;
        }
    } catch (const powersync::SqliteError&) {
    }
    return false;
}

bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<std::int64_t>& member) {
    try {
        if (auto value = cursor.getIntOptional(column)) {
            member = value;
            return true;
        }
    } catch (const powersync::SqliteError&) {
    }
    return false;
}

// Works in two steps, the read inside the try and the conversion after it, so only a refused read
// is turned into false.
bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<foundation::Decimal>& member,
                    std::string_view typeName, std::string_view field) {
    std::optional<double> value;
    try {
        value = cursor.getDoubleOptional(column);
    } catch (const powersync::SqliteError&) {
    }
    if (!value) {
        return false;
    }
    // Through the descriptor, so that a real that is no decimal fails as it does there.
    vccommon::detail::assignFieldValue(member, FieldValue(*value), typeName, field);
    return true;
}

bool readColumnInto(const powersync::SqlCursor& cursor, int column, std::optional<foundation::Date>& member,
                    std::string_view typeName, std::string_view field) {
    // An empty text here means NULL or a refused read, and both return false. A text that was read
    // goes on to dateFrom, outside the try, and may throw.
    std::optional<std::string> text;
    try {
        text = cursor.getStringOptional(column);
    } catch (const powersync::SqliteError&) {
    }
    if (!text) {
        return false;
    }
    member = dateFrom(*text, typeName, field);
    return true;
}

// The cache key is the address of the type's first descriptor, and the lists point at the
// descriptors, so the descriptors must stay in place for the life of the process. The lock is held
// during decodeTemplate, which therefore must not call back into this function: std::mutex is not
// recursive.
const RowFieldList& rowFieldList(std::span<const vccommon::FieldDescriptor> fields, void (*decodeTemplate)()) {
    // Never destroyed: decoders keep pointers into the cache, and a watch may
    // still decode rows while the process exits.
    static std::mutex& mutex = *new std::mutex();
    static auto& cache = *new std::unordered_map<const vccommon::FieldDescriptor*, std::unique_ptr<const RowFieldList>>();

    // Held while a missing list is built, so concurrent first reads of a type
    // build it once.
    std::lock_guard lock(mutex);
    if (auto found = cache.find(fields.data()); found != cache.end()) {
        return *found->second;
    }
    // Runs before anything is stored. If it throws, the lock is released, the cache stays as it
    // was and the next call checks the type again.
    decodeTemplate();
    auto list = std::make_unique<RowFieldList>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].isStored()) {
            // The index counts the skipped fields too, because prepareFor uses it to look up the
            // reader. If the second of three fields is not stored, the list has two entries with
            // indexes 0 and 2.
            list->push_back({&fields[i], folded(fields[i].name), i});
        }
    }
    return *cache.emplace(fields.data(), std::move(list)).first->second;
}

// Names are compared exactly and by position, so the same columns in another order, or a name
// differing only in case, make the plan be rebuilt.
bool RowPlan::madeFor(const powersync::SqlCursor& cursor) const {
    if (static_cast<std::size_t>(cursor.columnCount()) != columnNames_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < columnNames_.size(); ++i) {
        if (cursor.columnName(static_cast<int>(i)) != columnNames_[i]) {
            return false;
        }
    }
    return true;
}

// Tries the cheapest answer first: the same cursor serial needs no comparison, a new serial with
// equal column names only records that serial, and anything else rebuilds the plan. The list and
// the readers are compared by address, so callers must pass the same objects again to profit from
// this, and must keep them alive while the plan is in use.
void RowPlan::prepareFor(const powersync::SqlCursor& cursor, const RowFieldList& fields,
                         const ColumnReader* readers) {
    if (fields_ == &fields && readers_ == readers && checkedCursor_ == cursor.serial()) {
        return;
    }
    if (fields_ == &fields && readers_ == readers && madeFor(cursor)) {
        checkedCursor_ = cursor.serial();
        return;
    }
    // Cleared first and set again only at the end, so if an allocation throws halfway, the next
    // call cannot take the unfinished plan for a valid one.
    fields_ = nullptr;
    readers_ = readers;
    columnNames_.clear();
    reads_.clear();

    // Both are indexed by field and hold column numbers: exact for names equal to the field's
    // column key, loose for names that match only after folding.
    std::vector<std::vector<int>> exact(fields.size());
    std::vector<std::vector<int>> loose(fields.size());
    for (int column = 0; column < cursor.columnCount(); ++column) {
        const std::string& name = cursor.columnName(column);
        columnNames_.push_back(name);
        const std::string key = folded(name);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].foldedName == key) {
                (name == fields[f].descriptor->column ? exact : loose)[f].push_back(column);
                // A column goes to the first field with its folded name, so it never fills two
                // fields.
                break;
            }
        }
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (exact[f].empty() && loose[f].empty()) {
            continue;
        }
        FieldRead read{fields[f].descriptor, readers ? readers[fields[f].index] : nullptr, std::move(exact[f])};
        // Exact matches come before loose ones, each in result order. With the column key "userId"
        // and the result columns "user_id", "userId", "UserID", the columns are tried in the order
        // 1, 0, 2.
        read.columns.insert(read.columns.end(), loose[f].begin(), loose[f].end());
        reads_.push_back(std::move(read));
    }
    fields_ = &fields;
    checkedCursor_ = cursor.serial();
}

// For each field the first column that yields a value wins and the rest are skipped. The record is
// written in place, so when this throws, the fields filled so far keep their new values and the
// caller should discard the record.
void RowPlan::fill(const powersync::SqlCursor& cursor, void* record, std::string_view typeName) const {
    bool hasId = false;
    for (const FieldRead& read : reads_) {
        for (int column : read.columns) {
            if (read.read != nullptr) {
                if (read.read(cursor, column, record, typeName)) {
                    // The identifier is recognised by its kind, text, and not by its name. An
                    // empty string still counts as a value; only NULL or a refused read leaves the
                    // row without an id.
                    hasId = hasId || read.descriptor->kind == FieldKind::text;
                    break;
                }
                // No value here, so the field's next column gets its turn; when none is left, the
                // field keeps what the record held before.
                continue;
            }
            FieldValue value = readColumn(cursor, column, *read.descriptor, typeName);
            if (!std::holds_alternative<std::monostate>(value)) {
                read.descriptor->set(record, value);
                hasId = hasId || read.descriptor->kind == FieldKind::text;
                break;
            }
        }
    }
    if (!hasId) {
        throw RecordDecodingError(RecordDecodingError::Kind::keyNotFound, std::string(typeName), "id",
                                  "the row has no id");
    }
}

powersync::SqlValue columnValue(const vccommon::FieldValue& value) {
    return std::visit(
        [](const auto& held) -> powersync::SqlValue {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<Held, foundation::Decimal>) {
                // Stored as a real, so digits beyond the precision of a double are rounded.
                return held.toDouble();
            } else if constexpr (std::is_same_v<Held, foundation::Date>) {
                return formatRowDate(held);
            } else {
                // The other alternatives must convert to SqlValue implicitly; a new one that does
                // not, stops this from compiling.
                return held;
            }
        },
        value);
}

}  // namespace vc::detail
