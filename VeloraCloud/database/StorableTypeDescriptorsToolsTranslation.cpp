#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloud/models/tools/BarcodeMessage.hpp"
#include "VeloraCloud/models/tools/File.hpp"
#include "VeloraCloud/models/tools/QrCodeAnalyticsMessage.hpp"
#include "VeloraCloud/models/tools/QrCodeMessage.hpp"
#include "VeloraCloud/models/tools/ShortenedUrl.hpp"
#include "VeloraCloud/models/translation/Model.hpp"

// The descriptors of the types the schema statics register, compiled here
// rather than where they are registered: each one instantiates a type's
// reads and watches, and all of them in one unit is more than a build
// machine's memory may hold.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<Tools::BarcodeMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Tools::File>();
template const StorableTypeDescriptor& storableTypeDescriptor<Tools::QrCodeMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Tools::ShortenedUrl>();
template const StorableTypeDescriptor& storableTypeDescriptor<Tools::QrCodeAnalyticsMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Translation::Model>();

}  // namespace vc
