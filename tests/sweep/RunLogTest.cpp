// The log of a run: its command line without secrets, and its timed lines.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sweep/RunLog.h"

namespace quorvel::sweep {
namespace {

TEST(RunLog, SecretsOfConnectionStringsNeverShow) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // The key is matched whole and in any letter case, which is why MyPwd is left alone. A value
    // in braces runs to its closing brace: in {a;b}}c} the semicolon is part of the secret and }}
    // stands for one brace, so masking resumes the text only at ;UID=u.
    const Case cases[] = {
        {"odbc:DSN=inventory;", "odbc:DSN=inventory;"},
        {"odbc:Driver={PostgreSQL Unicode};Server=db;UID=sweep;PWD=s3cret;Database=inv",
         "odbc:Driver={PostgreSQL Unicode};Server=db;UID=sweep;PWD=***;Database=inv"},
        {"odbc:DSN=x;Password=last", "odbc:DSN=x;Password=***"},
        {"odbc:DSN=x;pwd={a;b}}c};UID=u", "odbc:DSN=x;pwd=***;UID=u"},
        {"odbc:PASSWORD=p;PWD=q", "odbc:PASSWORD=***;PWD=***"},
        {"odbc:DSN=x;MyPwd=kept", "odbc:DSN=x;MyPwd=kept"},  // another key that ends the same way
        {"--history", "--history"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WithoutSecrets(c.text), c.shown);
    }
    // Secrets go before quoting is decided: the blank in "se cret" vanishes with the secret, so
    // that argument ends up without quotes. An empty argument is shown as "" to keep it visible.
    EXPECT_EQ(CommandLineText({"quorvel-report", "--out", "C:\\Inventory Reports", "", "--history",
                               "odbc:Server=db;PWD=se cret"}),
              "quorvel-report --out \"C:\\Inventory Reports\" \"\" --history odbc:Server=db;PWD=***");
}

TEST(RunLog, EveryLineBeginsWithItsTimeAndAFailedWriteStopsTheLog) {
    std::vector<std::string> written;
    int writes = 0;
    RunLog log(
        [&](const std::string& line) -> Status {
            // The third write fails and the counter goes on counting, so a fourth attempt would
            // show as writes == 4.
            if (++writes == 3) return Error{61, "Disk full", "Quorvel"};
            written.push_back(line);
            return {};
        },
        [] { return std::string("2026-12-24T23:00:05+01:00"); });
    log.Started({"quorvel-report", "--out", "r"});
    log.Line("[1/2] A: ok");
    log.Line("[2/2] B: ok");
    log.Line("2 computers: 2 ok, 0 partial, 0 unreachable, 0 timed out");
    EXPECT_EQ(written, (std::vector<std::string>{"2026-12-24T23:00:05+01:00 run: quorvel-report --out r",
                                                 "2026-12-24T23:00:05+01:00 [1/2] A: ok"}));
    // The failure of the third write is kept for the caller to read afterwards; the fourth line
    // neither reaches the writer nor replaces it.
    ASSERT_TRUE(log.failure());
    EXPECT_EQ(log.failure()->description, "Disk full");
    EXPECT_EQ(writes, 3);
}

TEST(RunLog, LocalTimesCarryTheirOffset) {
    using namespace std::chrono;
    // The wall time is already local. The offset is only appended and does not shift it, so the
    // three results differ just in their last six characters.
    const sys_seconds wall = sys_days(year{2026} / 12 / 24) + hours(23) + minutes(0) + seconds(5);
    EXPECT_EQ(LocalTimeText(wall, minutes(60)), "2026-12-24T23:00:05+01:00");
    EXPECT_EQ(LocalTimeText(wall, minutes(-330)), "2026-12-24T23:00:05-05:30");
    EXPECT_EQ(LocalTimeText(wall, minutes(0)), "2026-12-24T23:00:05+00:00");
    // The machine's own clock: the form, whatever its zone.
    const std::string now = LocalTimeText(system_clock::now());
    // 19 characters of date and time and 6 of offset make 25. The size is asserted first because
    // the lines below index up to 19.
    ASSERT_EQ(now.size(), 25u) << now;
    EXPECT_EQ(now[10], 'T');
    EXPECT_TRUE(now[19] == '+' || now[19] == '-') << now;
}

}  // namespace
}  // namespace quorvel::sweep
