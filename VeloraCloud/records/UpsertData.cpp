/*
 * Converts the three records to JSON, back from it, and to text, leaving each record's own format
 * to the shared coding helpers.
 */
#include "VeloraCloud/records/UpsertData.hpp"

#include "VeloraCloudCommon/RecordCodingError.hpp"

namespace vc {

namespace {

template <class R>
R decodedMember(const nlohmann::json& json, const char* key) {
    // A `json` that is no object is reported like a missing member; a member that is present, even
    // as null, goes on to decodeJSON.
    if (!json.is_object() || !json.contains(key)) {
        throw vccommon::RecordDecodingError(vccommon::RecordDecodingError::Kind::keyNotFound, "UpsertData", key,
                                            "no member \"" + std::string(key) + "\"");
    }
    return vccommon::decodeJSON<R>(json.at(key));
}

}  // namespace

nlohmann::json UpsertData::encoded() const {
    return {
        {CodingKeys::device, vccommon::encodeJSON(device_)},
        {CodingKeys::installation, vccommon::encodeJSON(installation_)},
        {CodingKeys::attribution, vccommon::encodeJSON(attribution_)},
    };
}

UpsertData UpsertData::decoded(const nlohmann::json& json) {
    // Separate statements fix the reading order, and so which error is thrown first; the
    // constructor takes the records in a different order.
    auto device = decodedMember<VelUserCore::Device>(json, CodingKeys::device);
    auto installation = decodedMember<VelUserCore::Installation>(json, CodingKeys::installation);
    auto attribution = decodedMember<VelUserCore::MediaSourceAttribution>(json, CodingKeys::attribution);
    return UpsertData(std::move(installation), std::move(attribution), std::move(device));
}

std::string UpsertData::description() const {
    return "UpsertData(installation: " + vccommon::describe(installation_) +
           ", attribution: " + vccommon::describe(attribution_) + ", device: " + vccommon::describe(device_) + ")";
}

}  // namespace vc
