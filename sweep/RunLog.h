// The log of a scheduled run (--log FILE): the console's lines, each with the
// local time it was written, after a first line naming the command line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace quorvel::sweep {

// The value of every PWD= and Password= (any letter case) of a connection
// string replaced by ***: up to the next ';', or a {braced} value whole.
std::string WithoutSecrets(std::string_view text);

// The arguments as the log's run line shows them: joined by blanks, one
// that is empty or holds a blank or a double quote quoted, secrets
// replaced.
std::string CommandLineText(const std::vector<std::string>& args);

class RunLog {
public:
    using Writer = std::function<Status(const std::string& line)>;
    using Clock = std::function<std::string()>;  // the local time, as LocalTimeText writes it

    RunLog(Writer write, Clock now) : write_(std::move(write)), now_(std::move(now)) {}

    // "TIME run: COMMAND LINE".
    void Started(const std::vector<std::string>& args) { Line("run: " + CommandLineText(args)); }
    // "TIME TEXT"; after a failed write the log writes nothing more.
    void Line(const std::string& text);
    // The first write that failed.
    const std::optional<Error>& failure() const { return failure_; }

private:
    Writer write_;
    Clock now_;
    std::optional<Error> failure_;
};

}  // namespace quorvel::sweep
