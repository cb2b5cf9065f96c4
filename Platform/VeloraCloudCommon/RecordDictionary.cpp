#include "VeloraCloudCommon/RecordDictionary.hpp"

namespace vccommon {

namespace detail {

AnyValue toAnyValue(FieldValue&& value) {
    return std::visit(
        [](auto&& held) -> AnyValue {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return AnyValue::Null{};
            } else if constexpr (std::is_same_v<T, foundation::Decimal>) {
                return held.toDouble();
            } else {
                return AnyValue(std::move(held));
            }
        },
        std::move(value));
}

}  // namespace detail

AnyDictionary asDictionary(const AnyRecord& record) {
    return detail::fieldDictionary(record.type().fields,
                                   [&record](const FieldDescriptor& field) { return record.get(field); });
}

}  // namespace vccommon
