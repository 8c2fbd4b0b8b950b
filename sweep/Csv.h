// RFC 4180 fields and lines: a field holding a comma, a double quote, CR or
// LF is quoted with its inner quotes doubled; other fields stand as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::sweep {

std::string CsvField(std::string_view text);
// The fields joined by commas, ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace quorvel::sweep
