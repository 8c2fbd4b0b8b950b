// The network directory: the local computer's name, a computer's workstation
// information, the NT computers of the domain, a domain's controller.
#pragma once

#include <cstdint>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetApi.h"

namespace quorvel {

// Positions 1 to 6 of the workstation information.
struct WorkstationInfo {
    std::int32_t platformId = 0;     // 1
    std::int32_t verMajor = 0;       // 2
    std::int32_t verMinor = 0;       // 3
    std::int32_t loggedOnUsers = 0;  // 4
    std::string platformText;        // 5: "NT Platform", "Win9x Platform", "Unknown Platform"
    std::string langroup;            // 6: domain or workgroup
};

// Rows 0 to N-1 (N >= 1); column 1 the computer's name, column 2 its comment.
// Whether a browse-list record names the local computer: its name trimmed
// and upper-cased is the local computer's name.
bool IsLocalComputersRecord(const std::string& recordName, const std::string& localName);

class ServerTable {
public:
    static constexpr int kName = 1;
    static constexpr int kComment = 2;

    explicit ServerTable(std::size_t rows) : rows_(rows) {}
    std::int32_t UBound() const { return static_cast<std::int32_t>(rows_.size()) - 1; }
    std::size_t RowCount() const { return rows_.size(); }
    const std::string& Cell(std::int32_t row, int column) const {
        return column == kName ? rows_.at(static_cast<std::size_t>(row)).name
                               : rows_.at(static_cast<std::size_t>(row)).comment;
    }
    void Store(std::int32_t row, int column, std::string text) {
        auto& r = rows_.at(static_cast<std::size_t>(row));
        (column == kName ? r.name : r.comment) = std::move(text);
    }

private:
    struct Row {
        std::string name;
        std::string comment;
    };
    std::vector<Row> rows_;
};

class clsAPI {
public:
    explicit clsAPI(INetApi& api) : api_(api) {}

    // Absent when NetWkstaGetInfo fails. An empty name is the local computer.
    std::optional<WorkstationInfo> GetWorkstationInfo(const std::string& xi_strComputerName);
    // Empty when the system call fails.
    std::string GetLocalMachineName();
    // Without leading "\\"; empty when the lookup fails.
    std::string GetDC(const std::string& xi_strDomainName);
    // Absent when nothing was read; never a table without rows.
    std::optional<ServerTable> GetServers();

private:
    // The NUL-terminated UTF-16 text at address, as UTF-8; empty for null.
    std::string GetStringFromPointer(const void* address);

    INetApi& api_;
};

}  // namespace quorvel
