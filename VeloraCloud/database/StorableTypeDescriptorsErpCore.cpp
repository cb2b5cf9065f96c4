#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloudCoreAPI/ErpCoreRecords.hpp"

// The descriptors of the types the schema statics register, compiled here
// rather than where they are registered: each one instantiates a type's
// reads and watches, and all of them in one unit is more than a build
// machine's memory may hold.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::ActionParameter>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Feature>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::FeatureAction>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Message>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::MessageParameter>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Parameter>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Project>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::ProjectUser>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Thread>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Widget>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::WidgetAction>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::WidgetState>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::WidgetStateTransition>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::ModelProvider>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::FeatureEngine>();

}  // namespace vc
