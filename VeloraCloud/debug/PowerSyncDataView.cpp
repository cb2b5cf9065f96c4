/*
 * Turns the registrations of six schemas into a two-level list. The constructor fixes which
 * schemas are shown, sections() derives the rows from them at each call, and body() draws those
 * rows as links that build a type's detail view when followed.
 */
#include "VeloraCloud/debug/PowerSyncDataView.hpp"

#include "VeloraCloud/debug/PowerSyncDataDetailView.hpp"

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

swiftui::View PowerSyncDataView::body() const {
    using namespace swiftui;
    ViewList list;
    for (const auto& section : sections()) {
        ViewList rows;
        for (const auto& wrapper : section.rows) {
            // The wrapper is captured by value because the link's closure can outlive this loop
            // and its sections. The copy still holds a bare pointer, so the descriptor must
            // outlive the list.
            rows.push_back(NavigationLink(Text(wrapper.id()), [wrapper] { return View(PowerSyncDataDetailView(wrapper)); }));
        }
        list.push_back(swiftui::Section(std::move(rows), Text(section.name).font(Font::headline())));
    }
    return List(std::move(list)).listStyle(ListStyle::plain);
}

}  // namespace vc
