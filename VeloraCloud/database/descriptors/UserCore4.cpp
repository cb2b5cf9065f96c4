#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

// Descriptors of the types the schema statics register, compiled apart from
// where they are registered and a few types to a unit: each one instantiates
// a type's reads and watches, which takes a compiler much memory.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::ThemeColor>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Mode>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Platform>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Color>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::File>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::UserEngine>();

}  // namespace vc
