// The files a sweep writes: the report files, each put in place only when
// complete, the folder they go to, and the CSV.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "platform/Result.h"
#include "platform/TextFile.h"
#include "report/ComputerReport.h"

namespace quorvel::sweep {

// The report's lines through the platform's file layer: exactly the bytes
// the window's Save writes. A failed write leaves the old file as it was.
Status WriteReport(ITextFiles& files, const std::string& path, const report::ComputerReport& report);

// Creates `dir` with its parents when missing; the absolute folder (UTF-8),
// or an error text.
Result<std::string> MakeOutputFolder(const std::string& dir);

// `dir` and `name` joined (UTF-8).
std::string PathIn(const std::string& dir, const std::string& name);

// A UTF-8 file written beside its target under a name of its own and moved
// over the target only once complete.
Status WriteWholeFile(const std::string& target, const std::function<void(std::ostream&)>& write);

// The description of a file error, or its number when it has none.
std::string Describe(const Error& error);

}  // namespace quorvel::sweep
