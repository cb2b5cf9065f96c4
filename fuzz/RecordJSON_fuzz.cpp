// Record JSON as the backend sends it, for every registered record type: the
// first byte picks the type, the rest is the JSON. A record that decodes must
// encode to JSON that decodes to an equal record.
#include <nlohmann/json.hpp>

#include "FuzzSupport.hpp"
#include "VeloraCloudCommon/RecordCodingError.hpp"
#include "VeloraCloudCommon/RecordJSON.hpp"
#include "support/AllRecordTypes.hpp"

namespace {

template <class R>
void decodeAs(const nlohmann::json& json) {
    R record;
    try {
        record = vccommon::decodeJSON<R>(json);
    } catch (const vccommon::RecordDecodingError&) {
        return;
    }
    const nlohmann::json encoded = vccommon::encodeJSON(record);
    (void)encoded.dump();
    vcfuzz::check(vccommon::decodeJSON<R>(encoded) == record, "a record changed through its own JSON");
}

template <class... Records>
void decodeOne(std::size_t which, const nlohmann::json& json, ::testing::Types<Records...>*) {
    std::size_t index = 0;
    ((index++ == which ? decodeAs<Records>(json) : void()), ...);
}

template <class... Records>
constexpr std::size_t countOf(::testing::Types<Records...>*) {
    return sizeof...(Records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    constexpr auto* types = static_cast<vctest::AllRecordTypes*>(nullptr);
    auto json = nlohmann::json::parse(vcfuzz::text(data + 1, size - 1), nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    decodeOne(data[0] % countOf(types), json, types);
    return 0;
}
