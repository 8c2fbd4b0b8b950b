#include "sweep/Sweep.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string_view>
#include <system_error>

#include "inventory/Sections.h"
#include "platform/Errors.h"
#include "sweep/Csv.h"
#include "sweep/FileNames.h"
#include "ui/ReportLines.h"

namespace quorvel::sweep {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPlatformPrefix = "Platform ID: ";
constexpr std::string_view kCommentPrefix = "Workstation Comments: ";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kFixedRows = 28;
constexpr const char* kSectionColumns[] = {"Logical Disks", "Printers", "Shares", "Running Services",
                                           "Network Adapters"};

fs::path PathOf(std::string_view utf8) {
    std::u8string u8;
    u8.reserve(utf8.size());
    for (const char c : utf8) u8.push_back(static_cast<char8_t>(c));
    return fs::path(u8);
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

Error FileError(const std::error_code& ec) { return Error{ec.value(), ec.message(), kSourceProgram}; }

// The CSV: UTF-8 as it stands, written beside its target under a name of its
// own and moved over the target only once complete.
Status WriteWholeFile(const std::string& target, const std::function<void(std::ostream&)>& write) {
    const fs::path path = PathOf(target);
    std::error_code ec;
    if (fs::is_directory(path, ec)) return FileError(std::make_error_code(std::errc::is_a_directory));
    std::random_device random;
    fs::path temp;
    std::ofstream out;
    for (int attempt = 0; attempt < 16 && !out.is_open(); ++attempt) {
        temp = path;
        temp += PathOf("." + std::to_string(random() % 1000000) + ".tmp");
        if (fs::exists(temp, ec)) continue;
        out.open(temp, std::ios::binary | std::ios::trunc);
    }
    if (!out.is_open()) return FileError(std::make_error_code(std::errc::permission_denied));
    write(out);
    out.close();
    if (!out) {
        fs::remove(temp, ec);
        return FileError(std::make_error_code(std::errc::no_space_on_device));
    }
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code removed;
        fs::remove(temp, removed);
        return FileError(ec);
    }
    return {};
}

// The report file: through the platform's file layer, which puts it in place
// only when every line was written.
Status WriteReport(ITextFiles& files, const std::string& path, const std::vector<std::string>& lines) {
    Result<std::unique_ptr<ITextFile>> file = files.OpenForOutput(path);
    if (!file) return file.error();
    std::optional<Error> failed;
    for (const std::string& line : lines) {
        if (Status s = file.value()->WriteLine(line); !s && !failed) failed = s.error();
    }
    if (failed) return *failed;  // dropped without Close: the old file stays
    return file.value()->Close();
}

// The network for a name that is not one computer: every call refused
// before it is made, so its report is the inventory of a failed connect.
class NoNetwork final : public INetApi {
public:
    static constexpr std::uint32_t kInvalidName = 123;  // ERROR_INVALID_NAME
    int GetComputerNameA(char*, std::uint32_t*) override { return 0; }
    std::string AnsiToUtf8(std::string_view ansi) override { return std::string(ansi); }
    std::uint32_t NetWkstaGetInfo(const char16_t*, std::uint32_t, std::uint8_t** bufptr) override {
        *bufptr = nullptr;
        return kInvalidName;
    }
    std::uint32_t NetServerEnum(const NetServerEnumArgs& call) override {
        *call.bufptr = nullptr;
        *call.entriesread = *call.totalentries = 0;
        return kInvalidName;
    }
    std::uint32_t NetGetDCName(const char16_t*, const char16_t*, std::uint8_t** bufptr) override {
        *bufptr = nullptr;
        return kInvalidName;
    }
    std::uint32_t NetApiBufferFree(void*) override { return 0; }
    int lstrlenW(const char16_t*) override { return 0; }
    void (RtlMoveMemory)(void*, const void*, std::size_t) override {}
};

// The CSV rows of a run, kept until the end: packed one after another in
// large blocks, so that a row costs its own bytes and little more.
class RowStore {
public:
    explicit RowStore(std::size_t rows) : at_(rows) {}

    void Put(std::size_t index, std::string_view row) {
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < row.size()) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(kBlockBytes, row.size()));
        }
        at_[index] = Place{static_cast<std::uint32_t>(blocks_.size() - 1),
                           static_cast<std::uint32_t>(blocks_.back().size()), static_cast<std::uint32_t>(row.size())};
        blocks_.back().append(row);
    }

    // Row `index`; empty when none was put.
    std::string_view Get(std::size_t index) const {
        const Place& p = at_[index];
        return p.size == 0 ? std::string_view() : std::string_view(blocks_[p.block]).substr(p.offset, p.size);
    }

private:
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    struct Place {
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    std::vector<std::string> blocks_;
    std::vector<Place> at_;
};

// The pool's one line about workers it could not start goes with the others.
PoolControl PoolControlWithNotice(PoolControl control, const std::function<void(const std::string&)>& message) {
    if (!control.notice) control.notice = message;
    return control;
}

std::string Describe(const Error& error) {
    return error.description.empty() ? "error " + std::to_string(error.number) : error.description;
}

}  // namespace

const std::vector<std::string>& FixedBlockLabels() {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out(kFixedRows);
        for (const auto* section : {&inventory::kOperatingSystem, &inventory::kComputerSystem}) {
            for (const inventory::FixedRow& row : section->rows) out.at(static_cast<std::size_t>(row.row)) = row.label;
        }
        return out;
    }();
    return labels;
}

std::vector<std::string> CsvHeader() {
    std::vector<std::string> header = {"Computer", "Status", "Problems", "Seconds", "Platform ID",
                                       "Workstation Comments"};
    header.insert(header.end(), FixedBlockLabels().begin(), FixedBlockLabels().end());
    header.insert(header.end(), std::begin(kSectionColumns), std::end(kSectionColumns));
    return header;
}

std::string SecondsText(double seconds) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, std::max(seconds, 0.0), std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(text, end) : std::string("0.0");
}

std::vector<std::string> CsvRow(const std::string& computer, const Ended& ended) {
    std::vector<std::string> row = {computer, std::string(StatusText(ended.status)), "", SecondsText(ended.seconds)};
    const Inventory& inventory = ended.inventory;
    if (ended.status == ComputerStatus::Partial) {
        for (const std::string& name : inventory.wmi.failedClasses) {
            if (!row[2].empty()) row[2] += ' ';
            row[2] += name;
        }
    }
    row.push_back(inventory.workstation ? inventory.workstation->platform : std::string());
    row.push_back(inventory.workstation ? inventory.workstation->comment : std::string());
    const bool answered = ended.status == ComputerStatus::Ok || ended.status == ComputerStatus::Partial;
    const std::size_t first = inventory.workstation ? 2 : 0;
    for (std::size_t r = 0; r < kFixedRows; ++r) {
        std::string value;
        if (answered && first + r < inventory.lines.size()) {
            // "label: value": the fixed labels hold no ": ", an empty row is ": ".
            const std::string& line = inventory.lines[first + r];
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos) value = line.substr(colon + 2);
        }
        row.push_back(std::move(value));
    }
    for (const std::int32_t blocks : inventory.wmi.appendedBlocks) {
        row.push_back(answered ? std::to_string(blocks) : std::string());
    }
    return row;
}

std::optional<ServerTable> RunContext::Servers(clsAPI& api) {
    const std::lock_guard lock(mutex_);
    if (!read_) {
        servers_ = api.GetServers();
        read_ = true;
    }
    return servers_;
}

std::string RunContext::Comment(clsAPI& api, const std::string& computer) {
    const std::optional<ServerTable> servers = Servers(api);
    return CommentByName(servers, computer, localName_);
}

Inventory InventoryOf(IWorkerPlatform& platform, RunContext& context, const std::string& computer,
                      const std::function<void(const WorkstationTexts&)>& workstation) {
    Inventory inventory;
    // The collector refuses such a name without a call; the network
    // directory must not be asked either.
    NoNetwork noNetwork;
    clsAPI api(IsPlainComputerName(computer) ? platform.Net() : noNetwork);
    const ReportSink sink{
        .add = [&inventory](const std::string& line) -> Status {
            inventory.lines.push_back(line);
            return {};
        },
        .beforeInventory = [&]() -> Status {
            // The workstation lines are in exactly when there are two lines now.
            if (inventory.lines.size() == 2) {
                inventory.workstation = WorkstationTexts{inventory.lines[0].substr(kPlatformPrefix.size()),
                                                         inventory.lines[1].substr(kCommentPrefix.size())};
                workstation(*inventory.workstation);
            }
            return {};
        }};
    (void)MakeReportLines(
        api, platform.Wmi(), context.locale(), computer, [&] { return context.Comment(api, computer); }, sink,
        &inventory.wmi);
    return inventory;
}

int SweepSummary::ExitStatus() const {
    const bool allAnswered = counts[static_cast<int>(ComputerStatus::Unreachable)] == 0 &&
                             counts[static_cast<int>(ComputerStatus::TimedOut)] == 0;
    return allAnswered && !filesFailed && !stopped ? 0 : 1;
}

Result<std::string> MakeOutputFolder(const std::string& dir) {
    std::error_code ec;
    fs::path path = fs::absolute(PathOf(dir), ec);
    if (ec) return FileError(ec);
    if (!fs::is_directory(path, ec)) {
        fs::create_directories(path, ec);
        if (ec) return FileError(ec);
        if (!fs::is_directory(path, ec)) return FileError(std::make_error_code(std::errc::not_a_directory));
    }
    return Utf8Of(path);
}

SweepSummary RunSweep(const SweepRequest& request, std::shared_ptr<RunContext> context,
                      std::shared_ptr<IPlatformFactory> factory, ITextFiles& files,
                      const std::function<void(const std::string& message)>& message,
                      const PoolControl& control) {
    SweepSummary summary;
    const Result<std::string> folder = MakeOutputFolder(request.outDir);
    if (!folder) {
        message(request.outDir + ": the folder cannot be made: " + Describe(folder.error()));
        summary.filesFailed = true;
        return summary;
    }
    const std::shared_ptr<const std::vector<std::string>> computers = request.computers;
    const std::vector<std::string> fileNames = ReportFileNames(*computers);
    const std::size_t total = computers->size();
    RowStore csvRows(request.csvPath ? total : 0);

    Work work = [computers, context](IWorkerPlatform& platform, std::size_t index,
                                     const std::function<void(const WorkstationTexts&)>& workstation) {
        return InventoryOf(platform, *context, (*computers)[index], workstation);
    };
    std::size_t endedSoFar = 0;
    summary.abandoned = RunPool(total, request.pool, std::move(factory), std::move(work), [&](Ended&& ended) {
        const std::string& computer = (*computers)[ended.index];
        ++summary.counts[static_cast<int>(ended.status)];
        std::string line = "[" + std::to_string(++endedSoFar) + "/" + std::to_string(total) + "] " + computer + ": " +
                           std::string(StatusText(ended.status));
        if (ended.status == ComputerStatus::Partial) {
            line += ":";
            for (const std::string& name : ended.inventory.wmi.failedClasses) line += " " + name;
        }
        message(line);
        if (ended.status == ComputerStatus::Ok || ended.status == ComputerStatus::Partial) {
            const std::string path = Utf8Of(PathOf(folder.value()) / PathOf(fileNames[ended.index]));
            if (Status s = WriteReport(files, path, ended.inventory.lines); !s) {
                message(path + ": cannot be written: " + Describe(s.error()));
                summary.filesFailed = true;
            }
        }
        if (request.csvPath) csvRows.Put(ended.index, CsvLine(CsvRow(computer, ended)));
    }, PoolControlWithNotice(control, message));
    if (control.stop.stop_requested()) {
        message("stopped");
        summary.stopped = true;
        return summary;
    }

    if (request.csvPath) {
        const auto write = [&csvRows, total](std::ostream& out) {
            out << kByteOrderMark << CsvLine(CsvHeader());
            for (std::size_t i = 0; i < total; ++i) out << csvRows.Get(i);
        };
        if (Status s = WriteWholeFile(*request.csvPath, write); !s) {
            message(*request.csvPath + ": cannot be written: " + Describe(s.error()));
            summary.filesFailed = true;
        }
    }
    message(std::to_string(total) + " computers: " + std::to_string(summary.counts[0]) + " ok, " +
            std::to_string(summary.counts[1]) + " partial, " + std::to_string(summary.counts[2]) + " unreachable, " +
            std::to_string(summary.counts[3]) + " timed out");
    return summary;
}

}  // namespace quorvel::sweep
