/*
 * Builds the local database's schemas, one function each, on first use. Each function creates a
 * VelSchema, registers its record types through registerStorable and then hands out the same
 * shared object on every call. Registration order becomes table order, and the storage flag is
 * read as each type is registered, so it must be set before a schema is first asked for; changing
 * it later adds no attachment tables to a schema already built.
 */
#include "VeloraCloud/database/VelSchema.hpp"

#include "VeloraCloud/database/StorableTypeDescriptor.hpp"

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

namespace {

// The schemas' types also get the descriptor through which code that does
// not know a type (the debug browser) reads its rows.
template <vccommon::DatabaseStorable R>
void registerStorable(VelSchema& schema) {
    // Registration comes first, so a type that belongs to another schema stops the process before
    // a descriptor is requested for it.
    schema.registerDatabaseStorable<R>();
    (void)storableTypeDescriptor<R>();
}

}  // namespace

// The lambda runs once, inside the initialisation of the static. C++ makes other threads that call
// meanwhile wait for it, so no caller gets a partly filled schema. The pointer itself lives on the
// heap and is never freed, which keeps the schema usable during process exit.
std::shared_ptr<VelSchema> VelSchema::velUserCore() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
        using namespace VelUserCore;
        // The name must equal the schema recorded in each type registered below; registerType
        // aborts on the first that differs. The same holds for the other builders.
        auto built = std::make_shared<VelSchema>("vel_user_core");
        registerStorable<DeviceSession>(*built);
        registerStorable<Device>(*built);
        registerStorable<UserProfile>(*built);
        registerStorable<Installation>(*built);
        registerStorable<MediaSourceAttribution>(*built);
        registerStorable<OrganizationUser>(*built);
        registerStorable<Organization>(*built);
        registerStorable<SharedProfile>(*built);
        registerStorable<InvitedUser>(*built);
        registerStorable<Strings>(*built);
        registerStorable<AppAsset>(*built);
        registerStorable<WhatIsNew>(*built);
        registerStorable<App>(*built);
        registerStorable<Language>(*built);
        registerStorable<Theme>(*built);
        registerStorable<Faq>(*built);
        registerStorable<Email>(*built);
        registerStorable<Url>(*built);
        registerStorable<ErpModule>(*built);
        registerStorable<Disclaimer>(*built);
        registerStorable<SemanticColor>(*built);
        registerStorable<ThemeColor>(*built);
        registerStorable<Mode>(*built);
        registerStorable<Platform>(*built);
        registerStorable<Color>(*built);
        registerStorable<File>(*built);
        registerStorable<UserEngine>(*built);
        return built;
    }());
    // Returns a copy of the pointer, not of the schema: all holders see the same object, including
    // any type registered on it afterwards.
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::velErpCore() {
    // This schema is built only if somebody asks for it. derivedVelSchemas() does so only while
    // its project module flag is set, so otherwise that path registers none of these types.
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
        using namespace VelErpCore;
        auto built = std::make_shared<VelSchema>("vel_erp_core");
        registerStorable<ActionParameter>(*built);
        registerStorable<Feature>(*built);
        registerStorable<FeatureAction>(*built);
        registerStorable<Message>(*built);
        registerStorable<MessageParameter>(*built);
        registerStorable<Parameter>(*built);
        registerStorable<Project>(*built);
        registerStorable<ProjectUser>(*built);
        registerStorable<Thread>(*built);
        registerStorable<Widget>(*built);
        registerStorable<WidgetAction>(*built);
        registerStorable<WidgetState>(*built);
        registerStorable<WidgetStateTransition>(*built);
        registerStorable<ModelProvider>(*built);
        registerStorable<FeatureEngine>(*built);
        return built;
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::agent() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
        using namespace Agent;
        // The using directive above lets the types be written without their namespace. A new type
        // belongs in this list only if its own schema is "agent".
        auto built = std::make_shared<VelSchema>("agent");
        registerStorable<AgentAiMessage>(*built);
        registerStorable<AgentUserMessage>(*built);
        registerStorable<AgentUserMessageFile>(*built);
        registerStorable<AgentMessageOption>(*built);
        registerStorable<AgentMessageSource>(*built);
        registerStorable<AgentMessageFollowup>(*built);
        registerStorable<Skill>(*built);
        registerStorable<ComposioConnector>(*built);
        registerStorable<UserOrganizationConnector>(*built);
        registerStorable<ComposioConnectorTool>(*built);
        registerStorable<UserOrganizationConnectorTool>(*built);
        registerStorable<Workflow>(*built);
        registerStorable<WorkflowStep>(*built);
        registerStorable<AgentRecord>(*built);
        return built;
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::tools() {
    // Built in the same way as the schemas above, but the types are written with their namespace,
    // so File here plainly means Tools::File.
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
        auto built = std::make_shared<VelSchema>("tools");
        registerStorable<Tools::BarcodeMessage>(*built);
        registerStorable<Tools::File>(*built);
        registerStorable<Tools::QrCodeMessage>(*built);
        registerStorable<Tools::ShortenedUrl>(*built);
        registerStorable<Tools::QrCodeAnalyticsMessage>(*built);
        return built;
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::translation() {
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>([] {
        auto built = std::make_shared<VelSchema>("translation");
        // The only type of this schema. Further ones go before the return, because the schema is
        // shared as soon as the lambda ends.
        registerStorable<Translation::Model>(*built);
        return built;
    }());
    return schema;
}

std::shared_ptr<VelSchema> VelSchema::education() {
    // No lambda is needed, as there is nothing to register. tables() gives an empty list, so the
    // schema can stand in a schema list without adding a table.
    static const std::shared_ptr<VelSchema>& schema = *new std::shared_ptr<VelSchema>(std::make_shared<VelSchema>("education"));
    return schema;
}

}  // namespace vc
