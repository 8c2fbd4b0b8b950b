// The CSV summary: RFC 4180 fields and lines (a field holding a comma, a
// double quote, CR or LF is quoted with its inner quotes doubled; other
// fields stand as they are), and the summary's columns, values for machines.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/Pool.h"

namespace quorvel::sweep {

std::string CsvField(std::string_view text);
// The fields joined by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// The byte-order mark a UTF-8 CSV begins with.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The summary's 40 column headers.
const std::vector<std::string>& CsvHeader();
// The row of one computer that ended (fields, unquoted).
std::vector<std::string> CsvRow(const std::string& computer, const Ended& ended);

// Seconds with one decimal and a full stop.
std::string SecondsText(double seconds);
// A moment as UTC, YYYY-MM-DDTHH:MM:SSZ.
std::string UtcText(std::chrono::system_clock::time_point when);

}  // namespace quorvel::sweep
