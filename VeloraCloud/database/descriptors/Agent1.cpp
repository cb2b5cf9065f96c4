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

// Descriptors of the types the schema statics register, compiled apart from
// where they are registered and a few types to a unit: each one instantiates
// a type's reads and watches, which takes a compiler much memory.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentAiMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentUserMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentUserMessageFile>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentMessageOption>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentMessageSource>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentMessageFollowup>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::Skill>();

}  // namespace vc
