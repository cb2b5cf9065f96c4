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

template const StorableTypeDescriptor& storableTypeDescriptor<Agent::ComposioConnector>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::UserOrganizationConnector>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::ComposioConnectorTool>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::UserOrganizationConnectorTool>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::Workflow>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::WorkflowStep>();
template const StorableTypeDescriptor& storableTypeDescriptor<Agent::AgentRecord>();

}  // namespace vc
