#include "VeloraCloud/database/AnyRows.hpp"

#include "VeloraCloud/models/tools/BarcodeMessage.hpp"
#include "VeloraCloud/models/tools/File.hpp"
#include "VeloraCloud/models/tools/QrCodeAnalyticsMessage.hpp"
#include "VeloraCloud/models/tools/QrCodeMessage.hpp"
#include "VeloraCloud/models/tools/ShortenedUrl.hpp"
#include "VeloraCloud/models/translation/Model.hpp"

// Descriptors of the types the schema statics register, compiled apart from
// where they are registered and a few types to a unit: each one instantiates
// a type's reads and watches, which takes a compiler much memory.
namespace vc {

template const StorableTypeDescriptor& storableTypeDescriptor<Tools::BarcodeMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Tools::File>();
template const StorableTypeDescriptor& storableTypeDescriptor<Tools::QrCodeMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Tools::ShortenedUrl>();
template const StorableTypeDescriptor& storableTypeDescriptor<Tools::QrCodeAnalyticsMessage>();
template const StorableTypeDescriptor& storableTypeDescriptor<Translation::Model>();

}  // namespace vc
