/*
 * Turns a column kind into the keyword that applySchema puts after the column name.
 */
#include "PowerSync/Column.hpp"

namespace powersync {

const char* sqlTypeName(ColumnType type) {
    switch (type) {
        case ColumnType::text: return "TEXT";
        case ColumnType::integer: return "INTEGER";
        case ColumnType::real: return "REAL";
    }
    return "TEXT";
}

}  // namespace powersync
