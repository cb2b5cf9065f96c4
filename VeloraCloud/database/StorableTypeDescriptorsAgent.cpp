#include "VeloraCloud/database/AnyRows.hpp"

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

// The descriptors of the types the schema statics register, compiled here
// rather than where they are registered: each one instantiates a type's
// reads and watches, and all of them in one unit is more than a build
// machine's memory may hold.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentAiMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentUserMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentUserMessageFile>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentMessageOption>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentMessageSource>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentMessageFollowup>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::Skill>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::ComposioConnector>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::UserOrganizationConnector>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::ComposioConnectorTool>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::UserOrganizationConnectorTool>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::Workflow>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::WorkflowStep>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentRecord>();

}  // namespace vc
