// What the collector relies on from the user's locale settings and the
// platform's date and time formatter, stated once and run against every
// implementation.
//
// An implementation takes part through an environment class Env with
//   Env();
//   LocaleSettings Settings();   the user's settings as the platform gives
//                                them to the programs, formatter included
// Include this header, define the Env, then instantiate the suite:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Sim, LocaleContract, SimLocaleEnv);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/Locale.h"
#include "platform/LocalePicture.h"

namespace quorvel::contract {

template <class Env>
class LocaleContract : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = Env().Settings();
        ASSERT_NE(settings_.dateTime, nullptr) << "the platform gives no date and time formatter";
    }
    const LocaleSettings& settings() const { return settings_; }
    const IDateTimeFormat& format() const { return *settings_.dateTime; }

private:
    LocaleSettings settings_;
};
TYPED_TEST_SUITE_P(LocaleContract);

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

// Real dates over the whole range the formatter serves, leap days included.
inline const year_month_day kRealDates[] = {
    year(1601) / 1 / 1, year(1752) / 9 / 14, year(1900) / 2 / 28, year(2000) / 2 / 29,
    year(2004) / 3 / 15, year(2014) / 1 / 1, year(2038) / 1 / 19, year(9999) / 12 / 31,
};

TYPED_TEST_P(LocaleContract, SeparatorsAreReadableNumbers) {
    // Numeric text is read back with these: they must tell the decimals apart.
    EXPECT_FALSE(this->settings().decimal.empty());
    EXPECT_NE(this->settings().decimal, this->settings().thousands);
}

TYPED_TEST_P(LocaleContract, WritesEveryRealDateFrom1601To9999AsItsPicturesSay) {
    // A date the formatter refuses is written from the pictures instead: both
    // must look alike, so that a report's dates read the same way.
    for (const year_month_day& date : kRealDates) {
        const std::optional<std::string> text = this->format().ShortDate(date);
        ASSERT_TRUE(text.has_value()) << static_cast<int>(date.year()) << "-" << static_cast<unsigned>(date.month());
        EXPECT_EQ(*text, FormatDatePicture(date, this->settings().shortDate, this->settings()));
        EXPECT_EQ(this->format().ShortDate(date), text) << "the same date, written again";
    }
}

TYPED_TEST_P(LocaleContract, RefusesDatesBefore1601AndDatesThatDoNotExist) {
    const year_month_day refused[] = {
        year(1600) / 12 / 31, year(100) / 1 / 1, year(2003) / 2 / 29, year(2004) / 4 / 31,
        year(2004) / month(13) / 1, year(2004) / 3 / day(0),
    };
    for (const year_month_day& date : refused) {
        EXPECT_EQ(this->format().ShortDate(date), std::nullopt)
            << static_cast<int>(date.year()) << "-" << static_cast<unsigned>(date.month()) << "-"
            << static_cast<unsigned>(date.day());
    }
}

TYPED_TEST_P(LocaleContract, WritesEveryTimeOfDayAsItsPictureSays) {
    using namespace std::chrono_literals;
    const std::chrono::seconds times[] = {0s, 1s, 59s, 3599s, 11h + 59min + 59s, 12h, 13h + 30min + 5s, 21h + 30min + 5s,
                                          23h + 59min + 59s};
    for (const std::chrono::seconds t : times) {
        const std::optional<std::string> text = this->format().LongTime(t);
        ASSERT_TRUE(text.has_value()) << t.count();
        EXPECT_EQ(*text, FormatTimePicture(t, this->settings().longTime, this->settings())) << t.count();
    }
    EXPECT_EQ(this->format().LongTime(-1s), std::nullopt);
    EXPECT_EQ(this->format().LongTime(24h), std::nullopt);
}

REGISTER_TYPED_TEST_SUITE_P(LocaleContract, SeparatorsAreReadableNumbers,
                            WritesEveryRealDateFrom1601To9999AsItsPicturesSay,
                            RefusesDatesBefore1601AndDatesThatDoNotExist, WritesEveryTimeOfDayAsItsPictureSays);

}  // namespace quorvel::contract
