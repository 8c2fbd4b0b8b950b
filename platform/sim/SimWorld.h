// The data the substitute platform serves: computers, WMI classes and
// instances, workstation records, the browse list, domain controllers.
// quorvel-sim fills these from its world file; unit tests build them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetApi.h"
#include "platform/PropertyValue.h"

namespace quorvel::sim {

// ---- WMI ---------------------------------------------------------------

struct SimProperty {
    std::optional<std::string> name;     // nullopt: Name fails
    std::optional<PropertyValue> value;  // nullopt: Value fails
};

// Properties in the platform's order.
using SimInstance = std::vector<SimProperty>;

struct SimClass {
    bool queryError = false;                // InstancesOf fails
    std::optional<std::uint32_t> queryHresult;  // with it; nullopt: 0x80041010
    std::vector<SimInstance> instances;     // in the platform's order
    std::optional<std::size_t> breakAfter;  // the enumeration fails after this many (0x80041001)
};

struct SimComputer {
    std::map<std::string, SimClass> classes;  // a class not listed: InstancesOf fails (0x80041010)
    std::optional<std::uint32_t> connectError;  // the connect fails with this HRESULT
};

// The one account a computer lets connect.
struct SimCredentials {
    std::string user;
    std::string password;
};

struct SimWmiWorld {
    // By the computer name inside the moniker (after "winMgmts:\\", exactly).
    // A computer not listed: the connect fails (0x800706BA).
    std::map<std::string, SimComputer> computers;
    // By the computer name, exactly: a computer listed takes a connect only
    // with this user and password (any other or none: 0x80070005); the others
    // take any account or none.
    std::map<std::string, SimCredentials> credentials;
};

// ---- How each computer answers over the network ----------------------------

// latencyMs: every call for that computer that crosses the network (the WMI
// connect, each InstancesOf, NetWkstaGetInfo of that name) answers after that
// many milliseconds of real time. hang: the WMI connect never answers; only
// the caller's stop request ends it (as a failed connect).
struct SimLink {
    std::uint32_t latencyMs = 0;
    bool hang = false;
};

struct SimNetwork {
    // By the computer name exactly; a computer not listed answers at once.
    std::map<std::string, SimLink> computers;
};

// ---- Network and kernel calls -------------------------------------------

struct SimWorkstation {
    std::uint32_t status = 0;  // non-zero: NetWkstaGetInfo returns it, no buffer
    std::uint32_t platform_id = 500;
    std::uint32_t ver_major = 0;
    std::uint32_t ver_minor = 0;
    std::uint32_t logged_on_users = 0;
    std::optional<std::string> computername;  // nullopt: a null pointer in the record
    std::optional<std::string> langroup;
    std::optional<std::string> lanroot;
};

struct SimServerRecord {
    std::uint32_t platform_id = 500;
    std::uint32_t version_major = 5;
    std::uint32_t version_minor = 0;
    std::uint32_t type = 0x1000;
    std::optional<std::string> name;  // nullopt: a null pointer in the record
    std::optional<std::string> comment;
};

struct SimNetWorld {
    std::optional<std::string> localComputerName;  // nullopt: GetComputerNameA fails
    // NetWkstaGetInfo level 102 by the exact name passed ("" for the empty
    // name or a null pointer). A name not listed gives kErrorBadNetPath.
    std::map<std::string, SimWorkstation> workstation;
    // NetServerEnum: the status returned and the records read with it.
    std::uint32_t serversStatus = kErrorNoBrowserServersFound;
    std::vector<SimServerRecord> servers;
    // Odd platforms: a total count other than the records read; a buffer with
    // zero entries; no buffer at all with a success status.
    std::optional<std::uint32_t> serversTotalEntries;
    bool serversBufferWhenEmpty = false;
    bool nullBufferOnSuccess = false;  // NetWkstaGetInfo / NetGetDCName status 0, no buffer
    // NetGetDCName by domain; a domain not listed gives kNerrDcNotFound.
    std::map<std::string, std::string> domainControllers;
};

}  // namespace quorvel::sim
