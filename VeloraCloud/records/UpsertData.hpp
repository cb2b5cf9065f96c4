#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "VeloraCloud/identity/RemoteProcedures.hpp"
#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

// What one device upsert sends: this installation's installation, attribution
// and device records, each with its identifier and the fields that changed.
class UpsertData final : public UpsertPayload {
public:
    // The JSON member of each record.
    struct CodingKeys {
        static constexpr char device[] = "device";
        static constexpr char installation[] = "installation";
        static constexpr char attribution[] = "media_source";
    };

    UpsertData(VelUserCore::Installation installation, VelUserCore::MediaSourceAttribution attribution,
               VelUserCore::Device device)
        : installation_(std::move(installation)),
          attribution_(std::move(attribution)),
          device_(std::move(device)) {}

    const VelUserCore::Installation& installation() const { return installation_; }
    const VelUserCore::MediaSourceAttribution& attribution() const { return attribution_; }
    const VelUserCore::Device& device() const { return device_; }

    // {"device": ..., "installation": ..., "media_source": ...}, each record in
    // its own encoding (empty fields left out), also when it holds only its id.
    nlohmann::json encoded() const override;
    // Reads "device", "installation" and "media_source", in this order; all
    // three are required and other members are ignored. Throws
    // vccommon::RecordDecodingError for the first one missing or unreadable.
    static UpsertData decoded(const nlohmann::json& json);

    // "UpsertData(installation: <record>, attribution: <record>, device: <record>)",
    // each record in its text form.
    std::string description() const override;

    // Every stored field of the three records equal.
    bool operator==(const UpsertData& other) const {
        return installation_ == other.installation_ && attribution_ == other.attribution_ &&
               device_ == other.device_;
    }

    friend void to_json(nlohmann::json& json, const UpsertData& data) { json = data.encoded(); }

private:
    VelUserCore::Installation installation_;
    VelUserCore::MediaSourceAttribution attribution_;
    VelUserCore::Device device_;
};

}  // namespace vc
