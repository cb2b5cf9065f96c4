#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloudCoreAPI/ErpCoreRecords.hpp"

// Descriptors of the types the schema statics register, compiled apart from
// where they are registered and a few types to a unit: each one instantiates
// a type's reads and watches, which takes a compiler much memory.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::ActionParameter>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Feature>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::FeatureAction>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Message>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::MessageParameter>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Parameter>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelErpCore::Project>();

}  // namespace vc
