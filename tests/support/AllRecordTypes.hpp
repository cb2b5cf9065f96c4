#pragma once

#include <gtest/gtest.h>

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCoreAPI/ErpCoreRecords.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vctest {

// Every record type the user-core and ERP-core schemas register.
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
    VelErpCore::ModelProvider, VelErpCore::FeatureEngine>;

// Test names that show the record type instead of its index.
struct RecordTypeNames {
    template <class R>
    static std::string GetName(int) {
        return std::string(R::typeName);
    }
};

}  // namespace vctest
