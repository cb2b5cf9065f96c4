#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

// Descriptors of the types the schema statics register, compiled apart from
// where they are registered and a few types to a unit: each one instantiates
// a type's reads and watches, which takes a compiler much memory.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::SharedProfile>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::InvitedUser>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Strings>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::AppAsset>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::WhatIsNew>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::App>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Language>();

}  // namespace vc
