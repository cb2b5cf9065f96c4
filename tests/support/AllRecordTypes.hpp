/*
 * Lists the record types that typed tests run over and builds filled instances of them, so one
 * test body can cover them all. A suite instantiated with the type list can pass the name
 * generator alongside it to get readable test names. To build a record, the code walks the type's
 * field descriptors and writes a sample into each one, chosen by the field's kind and position.
 * Nothing is random and no state is kept between calls, so a failing comparison can be repeated
 * with the same values.
 */
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloud/models/agent/AgentAiMessage.hpp"
#include "VeloraCloud/models/agent/AgentMessageFollowup.hpp"
#include "VeloraCloud/models/agent/AgentMessageOption.hpp"
#include "VeloraCloud/models/agent/AgentMessageSource.hpp"
#include "VeloraCloud/models/agent/AgentRecord.hpp"
#include "VeloraCloud/models/agent/AgentUserMessage.hpp"
#include "VeloraCloud/models/agent/AgentUserMessageFile.hpp"
#include "VeloraCloud/models/agent/ComposioConnector.hpp"
#include "VeloraCloud/models/agent/ComposioConnectorTool.hpp"
#include "VeloraCloud/models/agent/Skill.hpp"
#include "VeloraCloud/models/agent/UserOrganizationConnector.hpp"
#include "VeloraCloud/models/agent/UserOrganizationConnectorTool.hpp"
#include "VeloraCloud/models/agent/Workflow.hpp"
#include "VeloraCloud/models/agent/WorkflowStep.hpp"
#include "VeloraCloud/models/tools/BarcodeMessage.hpp"
#include "VeloraCloud/models/tools/File.hpp"
#include "VeloraCloud/models/tools/QrCodeAnalyticsMessage.hpp"
#include "VeloraCloud/models/tools/QrCodeMessage.hpp"
#include "VeloraCloud/models/tools/ShortenedUrl.hpp"
#include "VeloraCloud/models/translation/Model.hpp"
#include "VeloraCloudCoreAPI/ErpCoreRecords.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"
#include "VeloraCloudCommon/RecordFields.hpp"

namespace vctest {

// Every record type the six schemas register.
using AllRecordTypes = ::testing::Types<
    VelUserCore::DeviceSession, VelUserCore::Device, VelUserCore::UserProfile, VelUserCore::Installation,
    VelUserCore::MediaSourceAttribution, VelUserCore::OrganizationUser, VelUserCore::Organization,
    VelUserCore::SharedProfile, VelUserCore::InvitedUser, VelUserCore::Strings, VelUserCore::AppAsset,
    VelUserCore::WhatIsNew, VelUserCore::App, VelUserCore::Language, VelUserCore::Theme, VelUserCore::Faq,
    VelUserCore::Email, VelUserCore::Url, VelUserCore::ErpModule, VelUserCore::Disclaimer,
    VelUserCore::SemanticColor, VelUserCore::ThemeColor, VelUserCore::Mode, VelUserCore::Platform,
    VelUserCore::Color, VelUserCore::File, VelUserCore::UserEngine, VelErpCore::ActionParameter,
    VelErpCore::Feature, VelErpCore::FeatureAction, VelErpCore::Message, VelErpCore::MessageParameter,
    VelErpCore::Parameter, VelErpCore::Project, VelErpCore::ProjectUser, VelErpCore::Thread, VelErpCore::Widget,
    VelErpCore::WidgetAction, VelErpCore::WidgetState, VelErpCore::WidgetStateTransition,
    VelErpCore::ModelProvider, VelErpCore::FeatureEngine, Agent::AgentAiMessage, Agent::AgentUserMessage,
    Agent::AgentUserMessageFile, Agent::AgentMessageOption, Agent::AgentMessageSource, Agent::AgentMessageFollowup,
    Agent::Skill, Agent::ComposioConnector, Agent::UserOrganizationConnector, Agent::ComposioConnectorTool,
    Agent::UserOrganizationConnectorTool, Agent::Workflow, Agent::WorkflowStep, Agent::AgentRecord,
    Tools::BarcodeMessage, Tools::File, Tools::QrCodeMessage, Tools::ShortenedUrl, Tools::QrCodeAnalyticsMessage,
    Translation::Model>;

// Test names that show the record type instead of its index, qualified by
// its schema because type names repeat across schemas (File).
struct RecordTypeNames {
    // GoogleTest passes the type's index, which is ignored here. Both parts become std::string
    // before joining, because + must also work when they are string views or literals.
    template <class R>
    static std::string GetName(int) {
        return std::string(R::schemaName) + "_" + std::string(R::typeName);
    }
};

// A value of the field's kind that differs from field to field.
inline vccommon::FieldValue sampleValue(const vccommon::FieldDescriptor& field, std::size_t index) {
    // A signed copy is needed: adding the unsigned index directly to INT64_MIN would turn the sum
    // into an unsigned number.
    const auto n = static_cast<std::int64_t>(index);
    switch (field.kind) {
        case vccommon::FieldKind::text:
        // The column name keeps text values apart, and the embedded quotes make any code that
        // writes the value into JSON or SQL handle escaping.
        case vccommon::FieldKind::optionalText: return "value of " + std::string(field.column) + " \"quoted\"";
        case vccommon::FieldKind::optionalDate:
            // The index is added as microseconds, so field 3 gets 1714557600123459. The non-zero
            // digits below a millisecond reveal a conversion that rounds to milliseconds or
            // seconds.
            return foundation::Date::fromMicrosecondsSince1970(1714557600123456 + n);
        case vccommon::FieldKind::optionalBool: return index % 2 == 0;
        case vccommon::FieldKind::optionalInteger:
        // Even positions count down from the largest value and odd ones up from the smallest:
        // index 2 gives 9223372036854775805, index 3 gives -9223372036854775805. Numbers this
        // large lose digits if they pass through a double. Since n is not negative, neither sum
        // overflows.
        case vccommon::FieldKind::optionalInt64: return index % 2 == 0 ? INT64_MAX - n : INT64_MIN + n;
        // The index plays no part here, so decimal fields of one record share this value.
        case vccommon::FieldKind::optionalDecimal: return foundation::Decimal::parse("1234.25").value();
        // Such a field gets a default-constructed value even in a filled record.
        case vccommon::FieldKind::alwaysEmptyDate: return {};
    }
    // Reached only by a kind without a case. Leaving out a default label lets the compiler warn
    // when a new kind is added.
    return {};
}

// R must be default-constructible and have field descriptors. Fields without a descriptor keep
// what R's constructor gave them.
template <class R>
R filledRecord() {
    R record;
    const auto fields = vccommon::fieldDescriptors<R>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The descriptor writes through the record's address, so it must belong to the same R. The
        // position i feeds the sample, which means reordering descriptors changes the values.
        fields[i].set(&record, sampleValue(fields[i], i));
    }
    return record;
}

}  // namespace vctest
