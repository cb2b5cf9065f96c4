#include "VeloraCloud/debug/PowerSyncDataView.hpp"

namespace vc {

PowerSyncDataView::PowerSyncDataView()
    : schemas{VelSchema::velUserCore(), VelSchema::velErpCore(), VelSchema::tools(),
              VelSchema::education(),   VelSchema::translation(), VelSchema::agent()} {}

std::vector<PowerSyncDataView::Section> PowerSyncDataView::sections() const {
    std::vector<Section> sections;
    sections.reserve(schemas.size());
    for (const auto& schema : schemas) {
        Section section{schema->name(), {}};
        for (const vccommon::RecordType* type : schema->registeredTypes()) {
            if (const StorableTypeDescriptor* descriptor = storableTypeDescriptor(*type)) {
                section.rows.emplace_back(*descriptor);
            }
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

}  // namespace vc
