/*
 * Keeps the label and value rows in a vector sized by last index, so -1 means no rows.
 */
#include "inventory/InfoTable.h"

namespace quorvel {

InfoTable::InfoTable(std::int32_t lastRow) : rows_(lastRow < 0 ? 0 : static_cast<std::size_t>(lastRow) + 1) {}

// A missing row throws std::out_of_range, negative ones included, as the cast makes them huge. Any
// column but kLabel reads the value.
const std::string& InfoTable::Cell(std::int32_t row, int column) const {
    const Row& r = rows_.at(static_cast<std::size_t>(row));
    return column == kLabel ? r.label : r.value;
}

bool InfoTable::Store(std::int32_t row, int column, std::string text) {
    if (row < 0 || row > UBound() || (column != kLabel && column != kValue)) return false;
    Row& r = rows_[static_cast<std::size_t>(row)];
    (column == kLabel ? r.label : r.value) = std::move(text);
    return true;
}

void InfoTable::Resize(std::int32_t lastRow) {
    rows_.resize(lastRow < 0 ? 0 : static_cast<std::size_t>(lastRow) + 1);
}

}  // namespace quorvel
