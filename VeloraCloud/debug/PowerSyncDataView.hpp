#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SwiftUI/View.hpp"
#include "VeloraCloud/database/StorableTypeDescriptor.hpp"
#include "VeloraCloud/database/VelSchema.hpp"

namespace vc {

// One record type as the browser lists it; its identity is its table name.
struct StorableTypeWrapper {
    explicit StorableTypeWrapper(const StorableTypeDescriptor& type) : type(&type) {}

    const std::string& id() const { return type->tableName(); }

    const StorableTypeDescriptor* type;
};

// The first screen of the local database browser: the six schemas of the
// local database, each with the record types registered in it.
struct PowerSyncDataView {
    struct Section {
        std::string name;
        std::vector<StorableTypeWrapper> rows;
    };

    // The six schemas, whatever the `velSchemas` slot holds: a developer
    // browses every table the app knows of, not only those it syncs.
    PowerSyncDataView();

    // One section per schema in the order of `schemas`, its rows the
    // schema's registered types in registration order, read now. A type with
    // no descriptor (one registered by hand outside the schema statics) is
    // left out: there is no way to read its rows without knowing its type.
    std::vector<Section> sections() const;

    // A plain list: a section per schema headed by its name, a row per type
    // showing its table name and opening its PowerSyncDataDetailView.
    swiftui::View body() const;

    std::vector<std::shared_ptr<VelSchema>> schemas;
};

}  // namespace vc
