// The report files a sweep writes, each put in place only when complete.
#pragma once

#include <string>

#include "platform/Result.h"
#include "platform/TextFile.h"
#include "report/ComputerReport.h"

namespace quorvel::sweep {

// The report's lines through the platform's file layer: exactly the bytes
// the window's Save writes. A failed write leaves the old file as it was.
Status WriteReport(ITextFiles& files, const std::string& path, const report::ComputerReport& report);

// `dir` (a full path, as MakeFolder gives it) and a file name joined.
std::string PathIn(const std::string& dir, const std::string& name);

// The description of a file error, or its number when it has none.
std::string Describe(const Error& error);

}  // namespace quorvel::sweep
