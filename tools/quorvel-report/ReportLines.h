// What quorvel-report does, apart from the console: its arguments, the
// report lines of a computer and the lines of the network directory. Written
// against the platform interfaces, so the substitute platform can drive it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "netdir/DirectoryComputers.h"
#include "netdir/clsAPI.h"
#include "platform/Locale.h"
#include "platform/Wmi.h"

namespace quorvel::report {

inline constexpr int kDefaultJobs = 16;
inline constexpr int kDefaultTimeoutSeconds = 60;

struct Options {
    bool directory = false;
    bool help = false;
    std::optional<std::string> computer;  // without --out; none: the local computer
    // With --out.
    std::optional<std::string> out;
    std::optional<std::string> csv;
    std::optional<std::string> computersFile;
    bool browseList = false;
    int jobs = kDefaultJobs;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    std::vector<std::string> computers;  // the COMPUTER arguments
    std::optional<std::string> world;    // the substitute's world file (native build)
    // The directory's computers (--ad) and the account for its bind.
    bool ad = false;
    std::optional<std::string> dc;
    std::optional<std::string> adBase;
    std::optional<std::string> adFilter;
    int inactiveDays = 0;  // 0: not given
    std::optional<std::string> user;
    bool passwordStdin = false;
};

// nullopt when the arguments cannot be used; `error` then says why. --world
// is an option only where `acceptWorld` (the native build).
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& error,
                                      bool acceptWorld = false);

// What --ad and its options ask of the directory (the account aside).
DirectoryQuery DirectoryQueryOf(const Options& options);

// The first line of in without its line end (LF, CR LF or CR): the password
// of --password-stdin.
std::string ReadPasswordLine(std::istream& in);

// The usage text, ended by a line break.
std::string UsageText(bool acceptWorld = false);

// The lines Execute shows for `computer`: "Platform ID: " and "Workstation
// Comments: " when its workstation information can be read, then one line
// per inventory row. `localName` is GetLocalMachineName's answer; the local
// computer's comment is found as the window finds it.
std::vector<std::string> ReportLines(clsAPI& api, IWmiScripting& wmi, const LocaleSettings& locale,
                                     const std::string& localName, const std::string& computer);

// The local computer, its logon domain, platform and domain controller, the
// number of computers in the browse list, then one "name<TAB>comment" line
// per computer.
std::vector<std::string> DirectoryLines(clsAPI& api);

}  // namespace quorvel::report
