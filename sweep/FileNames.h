// The report file of each computer of a sweep: the computer's name made safe
// for a Windows file name, then ".TXT"; names that would meet in one folder
// (compared as Windows compares names) get " (2)", " (3)", ...
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::sweep {

// `\ / : * ? " < > |` and control characters as '_'; a device name of
// Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with a superscript
// 1, 2 or 3; any letter case, also before a dot or spaces) with a leading
// '_'. Without the ".TXT".
std::string SafeFileStem(std::string_view computer);

// One file name per computer, in computer order: the later of two that
// would be the same gets the next free number.
std::vector<std::string> ReportFileNames(const std::vector<std::string>& computers);

}  // namespace quorvel::sweep
