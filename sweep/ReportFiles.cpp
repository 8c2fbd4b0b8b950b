#include "sweep/ReportFiles.h"

#include <optional>

namespace quorvel::sweep {

Status WriteReport(ITextFiles& files, const std::string& path, const report::ComputerReport& report) {
    Result<std::unique_ptr<ITextFile>> file = files.OpenForOutput(path, kReportFile);
    if (!file) return file.error();
    std::optional<Error> failed;
    for (const std::string& line : report::LinesOf(report)) {
        if (Status s = file.value()->WriteLine(line); !s && !failed) failed = s.error();
    }
    if (failed) return *failed;  // dropped without Close: the old file stays
    return file.value()->Close();
}

std::string PathIn(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    const char last = dir.back();
#ifdef _WIN32
    const bool separated = last == '\\' || last == '/';
    return separated ? dir + name : dir + "\\" + name;
#else
    return last == '/' ? dir + name : dir + "/" + name;
#endif
}

std::string Describe(const Error& error) {
    return error.description.empty() ? "error " + std::to_string(error.number) : error.description;
}

}  // namespace quorvel::sweep
