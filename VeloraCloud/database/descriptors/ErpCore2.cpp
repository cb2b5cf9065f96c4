#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloudCoreAPI/ErpCoreRecords.hpp"

// Descriptors of the types the schema statics register, compiled apart from
// where they are registered and a few types to a unit: each one instantiates
// a type's reads and watches, which takes a compiler much memory.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::ProjectUser>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Thread>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Widget>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::WidgetAction>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::WidgetState>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::WidgetStateTransition>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::ModelProvider>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::FeatureEngine>();

}  // namespace vc
