/*
 * Compiles the descriptor function of each VelUserCore record type listed here, taking the
 * template's body from AnyRows.hpp. Code that includes only StorableTypeDescriptor.hpp sees a
 * declaration, so the linker resolves its calls against the symbols emitted here. Instantiating a
 * function does not call it: a descriptor is made and entered in the lookup table at the first
 * call, and until then a lookup by RecordType gives null.
 */
#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloud/models/Installation.hpp"
#include "VeloraCloud/models/MediaSourceAttribution.hpp"
#include "VeloraCloud/models/OrganizationUser.hpp"
#include "VeloraCloudCoreAPI/UserCoreRecords.hpp"

// The descriptors of the types the schema statics register, compiled here
// rather than where they are registered: each one instantiates a type's
// reads and watches, and all of them in one unit is more than a build
// machine's memory may hold.
namespace vc {

// An explicit instantiation needs the record type to be complete, hence the model includes above.
// A type may be explicitly instantiated only once in the whole program, so a new record type gets
// one line in one of these units; without it, a caller that sees just the declaration fails to
// link with an undefined symbol.
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::DeviceSession>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Device>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::UserProfile>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Installation>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::MediaSourceAttribution>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::OrganizationUser>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Organization>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::SharedProfile>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::InvitedUser>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Strings>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::AppAsset>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::WhatIsNew>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::App>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Language>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Theme>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Faq>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Email>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Url>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::ErpModule>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Disclaimer>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::SemanticColor>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::ThemeColor>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Mode>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Platform>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::Color>();
// Not the same type as Tools::File, which has an instantiation of its own.
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::File>();
template const StorableTypeDescriptor& storableTypeDescriptor<VelUserCore::UserEngine>();

}  // namespace vc
