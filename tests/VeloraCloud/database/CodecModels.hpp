/*
 * Record types shared by the row codec tests. Each describes its columns in a static fields()
 * tuple, mostly by column name, property name and member. Reading covers the field kinds, Twins
 * makes two fields compete for one column, and Gated sends its title through Gate, whose static
 * counter and switch let a test watch and steer decoding from JSON. Gate and Gated take a number
 * so that a test can have an instantiation of its own, and with it a counter that starts at zero.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "VeloraCloudCommon/DatabaseStorable.hpp"
#include "VeloraCloudCommon/RecordCodingError.hpp"

// Record types of the tests: one of every field kind, and types whose
// template decoding is observable.
namespace CodecModels {

struct Reading : vccommon::DatabaseRecord<Reading> {
    static constexpr std::string_view typeName = "Reading";
    static constexpr std::string_view schemaName = "codec";

    std::string id;
    std::optional<std::string> label;
    std::optional<foundation::Date> takenAt;
    std::optional<bool> isValid;
    // sampleCount and sequence have the same C++ type and differ only in how fields() declares
    // them, one with field and the other with int64Field.
    std::optional<std::int64_t> sampleCount;
    std::optional<std::int64_t> sequence;
    std::optional<foundation::Decimal> amount;

    // updated_at has no member behind it, so a record has nowhere to keep a value read from that
    // column.
    static constexpr auto fields() {
        using vccommon::field;
        return std::tuple{
            field("id", "id", &Reading::id),
            field("label", "label", &Reading::label),
            field("taken_at", "takenAt", &Reading::takenAt),
            field("is_valid", "isValid", &Reading::isValid),
            field("sample_count", "sampleCount", &Reading::sampleCount),
            vccommon::int64Field("sequence", "sequence", &Reading::sequence),
            field("amount", "amount", &Reading::amount),
            vccommon::alwaysEmptyDate("updated_at", "updatedAt"),
        };
    }
};

// Two fields that are the same name once case and underscores are dropped.
struct Twins : vccommon::DatabaseRecord<Twins> {
    static constexpr std::string_view typeName = "Twins";
    static constexpr std::string_view schemaName = "codec";
    std::string id;
    std::optional<std::string> userId;
    std::optional<std::string> userid;
    // The order matters: user_id stands before userid, which decides who gets a column that
    // matches both.
    static constexpr auto fields() {
        using vccommon::field;
        return std::tuple{field("id", "id", &Twins::id), field("user_id", "userId", &Twins::userId),
                          field("userid", "userid", &Twins::userid)};
    }
};

// The template object decodes into a type only through `title`'s decoder,
// which counts its calls and can be told to refuse a missing key.
template <int Tag>
struct Gate {
    // Shared by the whole process for each Tag and not reset here, so two tests using the same Tag
    // would mix their counts. Atomic because decoding may start on several threads at once.
    static inline std::atomic<int> templateDecodes{0};
    static inline std::atomic<bool> requireTitle{false};

    static void decodeTitle(const vccommon::JSONDecodingContext& context, std::string_view column,
                            std::optional<std::string>& member) {
        // Counted before the check below, so a refused decode counts as well.
        ++templateDecodes;
        if (requireTitle && !context.object.contains(column)) {
            throw vccommon::RecordDecodingError(vccommon::RecordDecodingError::Kind::keyNotFound, "Gated",
                                                std::string(column), "the key is missing");
        }
        vccommon::decodeStandardMember(context, column, member);
    }
};

template <int Tag>
struct Gated : vccommon::DatabaseRecord<Gated<Tag>> {
    static constexpr std::string_view typeName = "Gated";
    static constexpr std::string_view schemaName = "codec";
    std::string id;
    std::optional<std::string> title;
    static constexpr auto fields() {
        using vccommon::field;
        return std::tuple{field("id", "id", &Gated::id),
                          vccommon::decodedBy(field("title", "title", &Gated::title), &Gate<Tag>::decodeTitle)};
    }
};

}  // namespace CodecModels
