#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

// Descriptors of the types the schema statics register, compiled apart from
// where they are registered and a few types to a unit: each one instantiates
// a type's reads and watches, which takes a compiler much memory.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::DeviceSession>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Device>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::UserProfile>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Installation>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::MediaSourceAttribution>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::OrganizationUser>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Organization>();

}  // namespace vc
