// The inventory result: rows of (label, value) text cells, rows from 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class InfoTable {
public:
    static constexpr std::int32_t kCapacityLastRow = 2000;
    static constexpr std::int32_t kFixedBlockLastRow = 27;
    static constexpr int kLabel = 0;
    static constexpr int kValue = 1;

    // Rows 0 to lastRow, every cell empty.
    explicit InfoTable(std::int32_t lastRow = kCapacityLastRow);

    // Index of the last row.
    std::int32_t UBound() const { return static_cast<std::int32_t>(rows_.size()) - 1; }
    // column kLabel or kValue; the row must exist.
    const std::string& Cell(std::int32_t row, int column) const;
    // False (nothing written) when the row or column does not exist.
    bool Store(std::int32_t row, int column, std::string text);
    // Rows 0 to lastRow, keeping the contents of the rows that remain.
    void Resize(std::int32_t lastRow);

private:
    struct Row {
        std::string label;
        std::string value;
    };
    std::vector<Row> rows_;
};

}  // namespace quorvel
