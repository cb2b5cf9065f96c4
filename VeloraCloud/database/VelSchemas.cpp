#include "VeloraCloud/database/VelSchema.hpp"

#include "VeloraCloud/models/Installation.hpp"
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
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCoreAPI/ErpCoreRecords.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

namespace vc {

std::shared_ptr<VelSchema> VelSchema::velUserCore() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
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
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::velErpCore() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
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
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::agent() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
        using namespace Agent;
        auto built = std::make_shared<VelSchema>("agent");
        built->registerDatabaseStorable<AgentAiMessage>();
        built->registerDatabaseStorable<AgentUserMessage>();
        built->registerDatabaseStorable<AgentUserMessageFile>();
        built->registerDatabaseStorable<AgentMessageOption>();
        built->registerDatabaseStorable<AgentMessageSource>();
        built->registerDatabaseStorable<AgentMessageFollowup>();
        built->registerDatabaseStorable<Skill>();
        built->registerDatabaseStorable<ComposioConnector>();
        built->registerDatabaseStorable<UserOrganizationConnector>();
        built->registerDatabaseStorable<ComposioConnectorTool>();
        built->registerDatabaseStorable<UserOrganizationConnectorTool>();
        built->registerDatabaseStorable<Workflow>();
        built->registerDatabaseStorable<WorkflowStep>();
        built->registerDatabaseStorable<AgentRecord>();
        return built;
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::tools() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
        auto built = std::make_shared<VelSchema>("tools");
        built->registerDatabaseStorable<Tools::BarcodeMessage>();
        built->registerDatabaseStorable<Tools::File>();
        built->registerDatabaseStorable<Tools::QrCodeMessage>();
        built->registerDatabaseStorable<Tools::ShortenedUrl>();
        built->registerDatabaseStorable<Tools::QrCodeAnalyticsMessage>();
        return built;
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::translation() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
        auto built = std::make_shared<VelSchema>("translation");
        built->registerDatabaseStorable<Translation::Model>();
        return built;
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::education() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>(std::make_shared<VelSchema>("education"));
    return schema;
}

}  // namespace vc
