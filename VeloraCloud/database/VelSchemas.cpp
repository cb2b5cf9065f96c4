#include "VeloraCloud/database/VelSchema.hpp"

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCoreAPI/ErpCoreRecords.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

std::shared_ptr<VelSchema> VelSchema::velUserCore() {
    static const std::shared_ptr<VelSchema> schema = [] {
        using namespace VelUserCore;
        auto built = std::make_shared<VelSchema>("vel_user_core");
        built->registerDatabaseStorable<DeviceSession>();
        built->registerDatabaseStorable<Device>();
        built->registerDatabaseStorable<UserProfile>();
        built->registerDatabaseStorable<Installation>();
        built->registerDatabaseStorable<MediaSourceAttribution>();
        built->registerDatabaseStorable<OrganizationUser>();
        built->registerDatabaseStorable<Organization>();
        built->registerDatabaseStorable<SharedProfile>();
        built->registerDatabaseStorable<InvitedUser>();
        built->registerDatabaseStorable<Strings>();
        built->registerDatabaseStorable<AppAsset>();
        built->registerDatabaseStorable<WhatIsNew>();
        built->registerDatabaseStorable<App>();
        built->registerDatabaseStorable<Language>();
        built->registerDatabaseStorable<Theme>();
        built->registerDatabaseStorable<Faq>();
        built->registerDatabaseStorable<Email>();
        built->registerDatabaseStorable<Url>();
        built->registerDatabaseStorable<ErpModule>();
        built->registerDatabaseStorable<Disclaimer>();
        built->registerDatabaseStorable<SemanticColor>();
        built->registerDatabaseStorable<ThemeColor>();
        built->registerDatabaseStorable<Mode>();
        built->registerDatabaseStorable<Platform>();
        built->registerDatabaseStorable<Color>();
        built->registerDatabaseStorable<File>();
        built->registerDatabaseStorable<UserEngine>();
        return built;
    }();
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::velErpCore() {
    static const std::shared_ptr<VelSchema> schema = [] {
        using namespace VelErpCore;
        auto built = std::make_shared<VelSchema>("vel_erp_core");
        built->registerDatabaseStorable<ActionParameter>();
        built->registerDatabaseStorable<Feature>();
        built->registerDatabaseStorable<FeatureAction>();
        built->registerDatabaseStorable<Message>();
        built->registerDatabaseStorable<MessageParameter>();
        built->registerDatabaseStorable<Parameter>();
        built->registerDatabaseStorable<Project>();
        built->registerDatabaseStorable<ProjectUser>();
        built->registerDatabaseStorable<Thread>();
        built->registerDatabaseStorable<Widget>();
        built->registerDatabaseStorable<WidgetAction>();
        built->registerDatabaseStorable<WidgetState>();
        built->registerDatabaseStorable<WidgetStateTransition>();
        built->registerDatabaseStorable<ModelProvider>();
        built->registerDatabaseStorable<FeatureEngine>();
        return built;
    }();
    return schema;
}

}  // namespace vc
