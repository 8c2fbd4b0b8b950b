/*
 * Wraps the Windows network calls behind INetApi and returns their results as UTF-8 text and plain
 * records. The methods that receive a system buffer follow one path: call, check that a buffer
 * came back, copy the fixed-size record out, then convert the strings its pointers lead to. Those
 * strings are read while NetBuffer still holds the memory, so conversion has to finish before the
 * method returns. Standard exceptions stop inside each method and become an empty string or
 * nullopt.
 */
#include "netdir/clsAPI.h"

#include <cstring>
#include <exception>
#include <string_view>

#include "platform/Text.h"

namespace quorvel {
namespace {

// Holds the longest NetBIOS name.
constexpr std::uint32_t kComputerNameBuffer = 16;  // 15 characters and the NUL

// A buffer handed out by a Net* call, released exactly once whatever path
// the caller leaves by.
class NetBuffer {
public:
    // Keeps a reference, so the api must outlive the buffer.
    explicit NetBuffer(INetApi& api) : api_(api) {}
    ~NetBuffer() {
        if (buffer_ != nullptr) api_.NetApiBufferFree(buffer_);
    }
    // A copy would hold the same pointer and free it a second time.
    NetBuffer(const NetBuffer&) = delete;
    NetBuffer& operator=(const NetBuffer&) = delete;

    // For one call per object: a second call through it would overwrite the pointer, and the first
    // buffer would never be freed.
    std::uint8_t** out() { return &buffer_; }
    const std::uint8_t* get() const { return buffer_; }

private:
    INetApi& api_;
    std::uint8_t* buffer_ = nullptr;
};

const char* PlatformText(std::int32_t platformId) {
    switch (platformId) {
        case static_cast<std::int32_t>(kPlatformIdNt): return "NT Platform";
        case static_cast<std::int32_t>(kPlatformIdDos): return "Win9x Platform";
        default: return "Unknown Platform";
    }
}

}  // namespace

// Only recordName is normalised. localName is compared as it stands, so the caller passes it
// trimmed and in upper case: " pc1 " matches "PC1" but not "pc1".
bool IsLocalComputersRecord(const std::string& recordName, const std::string& localName) {
    return TrimSpaces(UpperCaseLatin(recordName)) == localName;
}

std::optional<WorkstationInfo> clsAPI::GetWorkstationInfo(const std::string& xi_strComputerName) {
    try {
        const std::u16string name = Utf8ToUtf16(xi_strComputerName);
        NetBuffer buffer(api_);
        const std::uint32_t status = api_.NetWkstaGetInfo(name.c_str(), kWkstaInfoLevel, buffer.out());
        // A success without a record is as good as a failure.
        if (status != kNerrSuccess || buffer.get() == nullptr) return std::nullopt;

        WKSTA_INFO_102 record{};
        // Copies the structure only; wki102_langroup still points at memory outside the local
        // record.
        api_.RtlMoveMemory(&record, buffer.get(), sizeof record);
        WorkstationInfo info;
        info.platformId = static_cast<std::int32_t>(record.wki102_platform_id);
        info.verMajor = static_cast<std::int32_t>(record.wki102_ver_major);
        info.verMinor = static_cast<std::int32_t>(record.wki102_ver_minor);
        info.loggedOnUsers = static_cast<std::int32_t>(record.wki102_logged_on_users);
        info.platformText = PlatformText(info.platformId);
        info.langroup = GetStringFromPointer(record.wki102_langroup);
        return info;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string clsAPI::GetLocalMachineName() {
    try {
        char buffer[kComputerNameBuffer] = {};
        std::uint32_t size = kComputerNameBuffer;
        // size goes in as the buffer's capacity and comes back as the name's length without the
        // NUL; a return of 0 means failure.
        if (api_.GetComputerNameA(buffer, &size) == 0) return {};
        // Never past the buffer, whatever size the call reports.
        const std::size_t n = size < kComputerNameBuffer ? size : kComputerNameBuffer;
        return api_.AnsiToUtf8(std::string_view(buffer, n));
    } catch (const std::exception&) {
        return {};
    }
}

std::string clsAPI::GetDC(const std::string& xi_strDomainName) {
    try {
        const std::u16string server;
        const std::u16string domain = Utf8ToUtf16(xi_strDomainName);
        NetBuffer buffer(api_);
        const std::uint32_t status = api_.NetGetDCName(server.c_str(), domain.c_str(), buffer.out());
        if (status != kNerrSuccess || buffer.get() == nullptr) return {};

        std::string name = GetStringFromPointer(buffer.get());
        // The controller's name comes with a UNC prefix: "\\DC1" is returned as "DC1".
        if (name.starts_with("\\\\")) name.erase(0, 2);
        return name;
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<ServerTable> clsAPI::GetServers() {
    try {
        NetBuffer buffer(api_);
        std::uint32_t entriesRead = 0;
        std::uint32_t totalEntries = 0;  // a hint only; never read beyond entriesRead
        std::uint32_t resumeHandle = 0;
        // The status is not examined: records that came with "more data" count too.
        api_.NetServerEnum({.servername = nullptr,
                            .level = kServerInfoLevel,
                            .bufptr = buffer.out(),
                            .prefmaxlen = kMaxPreferredLength,
                            .entriesread = &entriesRead,
                            .totalentries = &totalEntries,
                            .servertype = kSvTypeNt,
                            .domain = nullptr,
                            .resume_handle = &resumeHandle});
        // With the status ignored, these two are the only test of success; an enumeration that
        // found no server also gives nullopt.
        if (entriesRead == 0 || buffer.get() == nullptr) return std::nullopt;

        ServerTable table(entriesRead);
        for (std::uint32_t k = 0; k < entriesRead; ++k) {
            // A row whose conversion fails keeps its empty texts.
            try {
                SERVER_INFO_101 record{};
                // Records lie back to back from the start of the buffer, record k at k * sizeof
                // record, so SERVER_INFO_101 must match the system's layout exactly.
                api_.RtlMoveMemory(&record, buffer.get() + std::size_t{k} * sizeof record,
                                   sizeof record);
                const auto row = static_cast<std::int32_t>(k);
                table.Store(row, ServerTable::kName, GetStringFromPointer(record.sv101_name));
                table.Store(row, ServerTable::kComment, GetStringFromPointer(record.sv101_comment));
            } catch (const std::exception&) {
            }
        }
        return table;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Needs a NUL-terminated UTF-16 string, or null, which gives "". Catching here means a text that
// cannot be converted comes back empty, and the caller keeps the other fields of its record.
std::string clsAPI::GetStringFromPointer(const void* address) {
    try {
        if (address == nullptr) return {};
        const int units = api_.lstrlenW(static_cast<const char16_t*>(address));
        if (units <= 0) return {};
        // lstrlenW counts 16-bit units without the terminator, while the copy wants bytes: "PC1"
        // is 3 units, so 6 bytes. The string supplies its own terminator.
        const std::size_t bytes = 2 * static_cast<std::size_t>(units);
        std::u16string text(static_cast<std::size_t>(units), u'\0');
        api_.RtlMoveMemory(text.data(), address, bytes);
        return Utf16ToUtf8(text);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace quorvel
