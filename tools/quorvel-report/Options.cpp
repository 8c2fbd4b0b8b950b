/*
 * Turns the command line into an Options value or a one-line error, and supplies the usage, help
 * and version texts. A single table, kOptions, says for each option where its value is stored, how
 * it is checked and what other option it needs. ParseArguments looks for help or version first,
 * then checks the text of all arguments, reads them from left to right through Find and Store, and
 * only then applies the rules between options and compares the file paths. Errors travel as an
 * optional string holding the reason, where nullopt means that all is well.
 */
#include "tools/quorvel-report/Options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "sweep/ComputerList.h"

#ifndef QUORVEL_VERSION
#error "QUORVEL_VERSION is the project's version, given by the build"
#endif

namespace quorvel::report {
namespace {

// Where an option's value goes: a flag, a text, or a whole number from 1 to
// `most` (kept in a plain int where the option has a default).
struct Number {
    // A pointer to member names the field without an Options object, so the constant table can be
    // applied to whichever object is being filled.
    int Options::*field;
    int most;
};
// For a number without a default: the field stays nullopt when the option is not given, which a
// plain int could not show.
struct OptionalNumber {
    std::optional<int> Options::*field;
    int most;
};
using Target = std::variant<bool Options::*, std::optional<std::string> Options::*, Number, OptionalNumber>;

// What else an option needs on the command line.
enum class Needs : std::uint8_t { Nothing, Out, Ad, User };

// A text value's own form: why it is malformed, or nullopt.
using Check = std::optional<std::string> (*)(std::string_view value);

// One row of the table. A row that leaves out the last members needs no other option, has no check
// of its own and is accepted in every build.
struct OptionRow {
    std::string_view name;
    std::array<std::string_view, 2> aliases;
    Target target;
    Needs needs = Needs::Nothing;
    Check check = nullptr;
    bool worldOnly = false;  // the native build's --world
};

// DOMAIN\user or user@domain, each part present.
std::optional<std::string> CheckUser(std::string_view user) {
    // "CORP\ann" has its backslash at 4 and 8 characters, so both parts are present; "CORP\" fails
    // because 4 + 1 is not below 5. A second backslash is refused. The '@' form counts only when
    // there is no backslash, and its last '@' divides it, so "a@b@corp" passes.
    const std::size_t backslash = user.find('\\');
    const std::size_t at = user.rfind('@');
    const bool domainUser = backslash != std::string_view::npos && backslash > 0 && backslash + 1 < user.size() &&
                            user.find('\\', backslash + 1) == std::string_view::npos;
    const bool principal = backslash == std::string_view::npos && at != std::string_view::npos && at > 0 &&
                           at + 1 < user.size();
    if (domainUser || principal) return std::nullopt;
    return "is not DOMAIN\\user or user@domain";
}

// A whole number from low to high, digits only.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
    // Nine digits are at most 999999999, which fits an int, so std::stoi below cannot throw. Signs
    // and blanks are refused, while leading zeros are accepted: "007" is 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(std::string(text));
    if (value < low || value > high) return std::nullopt;
    return value;
}

// HOST, HOST:PORT, [ADDRESS] or [ADDRESS]:PORT; an IPv6 address without
// brackets has no port.
std::optional<std::string> CheckHost(std::string_view host) {
    constexpr std::string_view kNotAHost = "is not a host name or address";
    std::string_view name = host;
    // Unset means no port was written, while an empty view means a ':' with nothing after it. The
    // second is an error, so "dc1:" is refused and "dc1" is not.
    std::optional<std::string_view> port;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return std::string(kNotAHost);
        // In "[::1]:389" the bracket closes at 4, so the name is the 3 characters "::1", the rest
        // is ":389" and the port "389". "[]" gives an empty name, refused below.
        name = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::string(kNotAHost);
        if (!rest.empty()) port = rest.substr(1);
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
        name = host.substr(0, host.find(':'));
        port = host.substr(host.find(':') + 1);
    }
    // A host with two or more colons and no bracket, such as "fe80::1", reaches this point whole,
    // as a name without a port.
    if (name.empty()) return std::string(kNotAHost);
    if (port && !WholeNumber(*port, 1, 65535)) return "has no port from 1 to 65535 after its ':'";
    return std::nullopt;
}

// Begins with '(', ends with ')', its parentheses balanced. (A value's own
// parentheses are escaped in LDAP, as \28 and \29.)
std::optional<std::string> CheckFilter(std::string_view filter) {
    int depth = 0;
    for (const char c : filter) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        // Stopping here keeps depth at -1, so the test below fails. Read to its end, "(a))((b)"
        // would come back to 0 and pass as balanced.
        if (depth < 0) break;
    }
    if (filter.starts_with('(') && filter.ends_with(')') && depth == 0) return std::nullopt;
    return "does not begin with '(', end with ')' and hold balanced parentheses";
}

// The names are also written out in Row and has calls, so renaming an option means changing both
// places. --changes names no need here because CombinationError has its own rule for it.
constexpr OptionRow kOptions[] = {
    // name              aliases        where it goes                                      needs
    {"--help",           {"-h", "/?"},  &Options::help},
    {"--version",        {},            &Options::version},
    {"--directory",      {},            &Options::directory},
    {"--out",            {},            &Options::out},
    {"--csv",            {},            &Options::csv,                                    Needs::Out},
    {"--history",        {},            &Options::history,                                Needs::Out},
    {"--log",            {},            &Options::log,                                    Needs::Out},
    {"--jobs",           {},            Number{&Options::jobs, kMostJobs},                Needs::Out},
    {"--timeout",        {},            Number{&Options::timeoutSeconds, kMostTimeoutSeconds}, Needs::Out},
    {"--computers",      {},            &Options::computersFile,                          Needs::Out},
    {"--browse-list",    {},            &Options::browseList,                             Needs::Out},
    {"--changes",        {},            &Options::changes},
    {"--user",           {},            &Options::user,                                   Needs::Nothing, CheckUser},
    {"--password-stdin", {},            &Options::passwordStdin,                          Needs::User},
    {"--ad",             {},            &Options::ad},
    {"--dc",             {},            &Options::dc,                                     Needs::Ad, CheckHost},
    {"--ad-base",        {},            &Options::adBase,                                 Needs::Ad},
    {"--ad-filter",      {},            &Options::adFilter,                               Needs::Ad, CheckFilter},
    {"--inactive-days",  {},            OptionalNumber{&Options::inactiveDays, kMostInactiveDays}, Needs::Ad},
    {"--world",          {},            &Options::world,                                  Needs::Nothing, nullptr, true},
};

// The name must be in the table: for an unknown one this would dereference the end of the array.
// Find is the lookup for text from the command line.
const OptionRow& Row(std::string_view name) {
    return *std::find_if(std::begin(kOptions), std::end(kOptions), [name](const OptionRow& o) { return o.name == name; });
}

const OptionRow* Find(std::string_view name, bool acceptWorld) {
    // Rows without aliases hold empty views. An empty argument would otherwise match the first of
    // these, --version, and print the version.
    if (name.empty()) return nullptr;  // the table's unused aliases
    const auto row = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& o) {
        return (o.name == name || std::find(o.aliases.begin(), o.aliases.end(), name) != o.aliases.end()) &&
               (!o.worldOnly || acceptWorld);
    });
    return row == std::end(kOptions) ? nullptr : row;
}

// A lone "-" is not an option and is read as a computer name; of the arguments that begin with a
// slash, only "/?" is an option.
bool IsOption(const std::string& arg) { return (arg.size() > 1 && arg[0] == '-') || arg == "/?"; }

// The option's name: the argument up to an '=' of a long option.
std::string_view NameOf(std::string_view arg) {
    // "--jobs=4" gives "--jobs". A short option is returned whole, so an '=' after it makes it
    // unknown.
    return arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg;
}

// U+2010 to U+2015 (E2 80 90 to E2 80 95) and U+2212 (E2 88 92): what a word
// processor makes of "--".
bool BeginsWithTypographicDash(std::string_view arg) {
    if (arg.size() < 3 || arg.substr(0, 1) != "\xE2") return false;
    // Plain char may be signed, and then a byte such as 0x80 would be negative and never equal the
    // constants below.
    const auto second = static_cast<unsigned char>(arg[1]);
    const auto third = static_cast<unsigned char>(arg[2]);
    return (second == 0x80 && third >= 0x90 && third <= 0x95) || (second == 0x88 && third == 0x92);
}

// An argument inside the one line of a usage error: a control character
// (a line end, say) shown as '?'.
std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const std::size_t length = ControlCharacterAt(text, i)) {
            quoted += '?';
            // The loop's own ++i covers the last byte, so a control character of several bytes
            // becomes a single '?'.
            i += length - 1;
        } else {
            quoted += text[i];
        }
    }
    return quoted + "'";
}

// Stores `value` where the row says; why it cannot, or nullopt.
std::optional<std::string> Store(const OptionRow& row, std::string_view value, Options& options) {
    const auto number = [&](int most) -> std::optional<int> { return WholeNumber(value, 1, most); };
    const auto notANumber = [&](int most) {
        return std::string(row.name) + " " + Quoted(value) + " is not a whole number from 1 to " + std::to_string(most);
    };
    // The row's target type picks the branch at compile time. Nothing is written to options until
    // the value has passed its check, and a text is copied because value only points into the
    // arguments.
    return std::visit(
        [&](const auto& target) -> std::optional<std::string> {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, std::optional<std::string> Options::*>) {
                if (row.check) {
                    if (auto why = row.check(value)) return std::string(row.name) + " " + Quoted(value) + " " + *why;
                }
                options.*target = std::string(value);
            } else if constexpr (std::is_same_v<T, Number>) {
                const auto n = number(target.most);
                if (!n) return notANumber(target.most);
                options.*(target.field) = *n;
            } else if constexpr (std::is_same_v<T, OptionalNumber>) {
                const auto n = number(target.most);
                if (!n) return notANumber(target.most);
                options.*(target.field) = *n;
            }
            // A flag would come here with nothing stored: ParseArguments sets flags itself and
            // calls Store only when TakesValue is true.
            return std::nullopt;
        },
        row.target);
}

bool TakesValue(const OptionRow& row) { return !std::holds_alternative<bool Options::*>(row.target); }

// --help and --version, whichever comes first before a "--".
std::optional<Options> HelpOrVersion(const std::vector<std::string>& args, bool acceptWorld) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // The whole argument is looked up, even where it stands as another option's value, so
        // "--out --help" asks for help. "--help=x" does not match and is refused later as a flag
        // with a value.
        const OptionRow* row = Find(arg, acceptWorld);
        if (row == &Row("--help") || row == &Row("--version")) {
            // A fresh object with one flag set: nothing else on the command line is kept, and
            // errors elsewhere in it do not hide the help.
            Options options;
            options.*std::get<bool Options::*>(row->target) = true;
            return options;
        }
    }
    return std::nullopt;
}

// The rules between options, once each is read; `given` holds the rows seen.
std::optional<std::string> CombinationError(const Options& options, const std::vector<const OptionRow*>& given) {
    const auto has = [&given](std::string_view name) {
        return std::find(given.begin(), given.end(), &Row(name)) != given.end();
    };
    // --world counts as no option in these rules.
    const std::size_t others = given.size() - (has("--world") ? 1 : 0);
    // others includes --directory itself, so a count of 1 means it stands alone.
    if (options.directory && (others > 1 || !options.computers.empty())) {
        return "--directory takes no computer and no other option";
    }
    if (options.changes) {
        // Allows --changes itself and, when given, --history: two options at most. Computers are
        // not refused here.
        if (others > 1 + (has("--history") ? 1u : 0u)) return "--changes takes no option but --history";
        if (!options.history) return "--changes needs --history";
        // Returning now skips the loop below, where --history would ask for --out.
        return std::nullopt;
    }
    // given is in command line order, so the error names the first option whose need is not met.
    for (const OptionRow* row : given) {
        if (row->needs == Needs::Out && !options.out) return std::string(row->name) + " needs --out";
        if (row->needs == Needs::Ad && !options.ad) return std::string(row->name) + " needs --ad";
        if (row->needs == Needs::User && !options.user) return std::string(row->name) + " needs --user";
    }
    if (options.ad && !options.out && !options.computers.empty()) {
        return "--ad without --out takes no computer (" + Quoted(options.computers.front()) + ")";
    }
    // Without --out a single report is printed, so there is room for one computer only.
    if (!options.out && options.computers.size() > 1) {
        return "more than one computer given (" + Quoted(options.computers[0]) + ", " + Quoted(options.computers[1]) +
               ") without --out";
    }
    return std::nullopt;
}

// A path as the platform would resolve it, as a key compared as names are.
std::string PathKey(const std::string& utf8) {
    std::filesystem::path path = PathFromUtf8(utf8);
    std::error_code ec;
    // When the current folder cannot be read, the path stays relative and is compared as written.
    if (!path.is_absolute()) {
        const std::filesystem::path current = std::filesystem::current_path(ec);
        if (!ec) path = current / path;
    }
    // The path is tidied as text only, so the file need not exist and links are not followed. In
    // /data, both "s.csv" and "x/../s.csv" become "/data/s.csv".
    const std::u8string generic = path.lexically_normal().generic_u8string();
    return NameKey(std::string(generic.begin(), generic.end()));
}

}  // namespace

// Returns the options, or nullopt with the reason in error; error is left alone on success. The
// first problem found ends the parsing.
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& error, bool acceptWorld) {
    if (auto wins = HelpOrVersion(args, acceptWorld)) return wins;
    const auto fail = [&error](std::string why) -> std::optional<Options> {
        error = std::move(why);
        return std::nullopt;
    };
    // A separate pass over every argument, values and names after "--" included, so text is known
    // to be valid before it is quoted in a later message or stored.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!IsValidUtf8(args[i])) return fail("argument " + std::to_string(i + 1) + " is not valid Unicode text");
        if (BeginsWithTypographicDash(args[i])) {
            return fail(Quoted(args[i]) + " begins with a typographic dash; an option begins with '--'");
        }
    }

    Options options;
    std::vector<const OptionRow*> given;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        // After "--" everything is a computer name, even one that begins with '-'.
        if (optionsEnd || !IsOption(arg)) {
            const std::string_view computer = sweep::WithoutBackslashes(arg);
            // Trimming serves this test only; the name is stored with its backslashes removed but
            // its blanks kept.
            if (TrimBlanks(computer).empty()) return fail("a computer name is blank");
            options.computers.emplace_back(computer);
            continue;
        }
        const std::string_view name = NameOf(arg);
        const OptionRow* row = Find(name, acceptWorld);
        if (!row) return fail("unknown option " + Quoted(name));
        // Rows are compared, not spellings, so "--jobs=4 --jobs 8" counts as twice.
        if (std::find(given.begin(), given.end(), row) != given.end()) {
            return fail(std::string(row->name) + " is given twice");
        }
        given.push_back(row);
        // NameOf shortens the argument only at an '='. For "--jobs=4" the name has 6 characters
        // and the value starts at 7. Just the first '=' divides, so "--ad-base=DC=corp" keeps
        // "DC=corp" as its value.
        const bool withEquals = name.size() < arg.size();
        if (!TakesValue(*row)) {
            if (withEquals) return fail(std::string(row->name) + " takes no value");
            options.*std::get<bool Options::*>(row->target) = true;
            continue;
        }
        std::string_view value;
        if (withEquals) {
            value = std::string_view(arg).substr(name.size() + 1);
        } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
            // Another option in the value's place means the value is missing.
            value = args[++i];
        }
        // Catches "--out=", an empty next argument, a missing one and one that begins with "--". A
        // value that does begin with "--" can be given after an '='.
        if (value.empty()) return fail(std::string(row->name) + " needs a value");
        if (auto why = Store(*row, value, options)) return fail(std::move(*why));
    }
    if (auto why = CombinationError(options, given)) return fail(std::move(*why));
    // computer is filled only for the printed report of one computer. The other modes read the
    // computers list, and with no name given it stays unset.
    if (!options.out && !options.changes && !options.ad && !options.directory && !options.computers.empty()) {
        options.computer = options.computers.front();
    }
    if (auto why = FilePathClash(options, {})) return fail(std::move(*why));
    return options;
}

// Names the first two options, or option and report file, that lead to the same path; nullopt when
// all differ. The parser passes no report files, so there only the options are compared with each
// other.
std::optional<std::string> FilePathClash(const Options& options, const std::vector<std::string>& reportFiles) {
    const bool historyIsFile = options.history && !options.history->starts_with("odbc:");
    // An odbc: connection is not a path and must not go through PathKey.
    const std::pair<std::string_view, const std::optional<std::string>*> files[] = {
        {"--csv", &options.csv},
        {"--log", &options.log},
        {"--history", historyIsFile ? &options.history : nullptr},
        {"--changes", &options.changes},
    };
    std::vector<std::pair<std::string, std::string_view>> seen;  // key, option
    for (const auto& [option, path] : files) {
        // The first test is for the null pointer of a history that is no file, the second for an
        // option that was not given.
        if (!path || !*path) continue;
        const std::string key = PathKey(**path);
        for (const auto& [earlier, earlierOption] : seen) {
            if (earlier == key) {
                return std::string(earlierOption) + " and " + std::string(option) + " name the same file " +
                       Quoted(**path);
            }
        }
        // Added after the comparison, so a path is never compared with itself.
        seen.emplace_back(key, option);
    }
    for (const std::string& report : reportFiles) {
        const std::string key = PathKey(report);
        for (const auto& [path, option] : seen) {
            if (path == key) return std::string(option) + " names a report file of the run, " + Quoted(report);
        }
    }
    return std::nullopt;
}

std::string UsageText(bool acceptWorld) {
    std::string usage = R"(usage: quorvel-report [--user NAME [--password-stdin]] [COMPUTER]
       quorvel-report --directory
       quorvel-report --ad [DIRECTORY OPTIONS] [--user NAME [--password-stdin]]
       quorvel-report --out DIR [--csv FILE] [--history DB] [--log FILE]
                      [--jobs N] [--timeout SECONDS]
                      [--computers FILE] [--browse-list] [--ad [DIRECTORY OPTIONS]]
                      [--user NAME [--password-stdin]] [COMPUTER...]
       quorvel-report --history DB --changes FILE [COMPUTER...]
       quorvel-report --help
       quorvel-report --version
DIRECTORY OPTIONS: [--dc HOST] [--ad-base DN] [--ad-filter FILTER]
                   [--inactive-days N]
)";
    if (acceptWorld) usage += "The native build reads the substitute platform from --world WORLD.json.\n";
    return usage;
}

// The limits and defaults below are plain text, not built from kMostJobs and the other constants,
// so a change to those must be repeated here.
std::string HelpText(bool acceptWorld) {
    return UsageText(acceptWorld) + R"(
Prints the report of COMPUTER (default: this computer); with --directory the
logon domain and the browse list; with --ad the directory's computers. With
--out, inventories many computers at once and writes DIR\NAME.TXT for each
that answers.

  --out DIR            the folder of the report files, made when missing
  --csv FILE           one summary row per computer (UTF-8)
  --history DB         adds the run to an SQLite file, or odbc:CONNECTION
  --changes FILE       with --history: what changed, as a CSV
  --log FILE           appends the progress lines, with times
  --jobs N             computers inventoried at once, 1 to 256 (default 16)
  --timeout SECONDS    the most one computer may take, 1 to 3600 (default 60)
  --computers FILE     names, UTF-8 or UTF-16, separated by commas, blanks
                       and line ends; '#' begins a comment
  --browse-list        the computers the window lists
  --ad                 the directory's computers (LDAP)
  --dc HOST[:PORT]     the domain controller to read (default: this domain's)
  --ad-base DN         where the search begins (default: the whole domain)
  --ad-filter FILTER   an LDAP filter the computers must also match
  --inactive-days N    leaves out computers not logged on for more than N
                       days, 1 to 36500
  --user NAME          DOMAIN\user or user@domain, for other computers
  --password-stdin     its password is the first line of standard input
                       (else it is asked for on the console)
  An option's value may also follow an '=': --jobs=4. '--' ends the options.

Exit status: 0 every computer answered (ok or partial); 1 a computer was
unreachable or timed out, or a file or the directory could not be read or
written; 2 the command line cannot be used.

Example, a nightly sweep of the servers listed in servers.txt:
  quorvel-report --out \\ADMIN01\inventory\reports
                 --csv \\ADMIN01\inventory\summary.csv
                 --log \\ADMIN01\inventory\sweep.log --computers servers.txt
)";
}

// The macro has to expand to something a std::string can append, such as a string literal.
std::string VersionText() { return std::string("quorvel-report ") + QUORVEL_VERSION; }

}  // namespace quorvel::report
