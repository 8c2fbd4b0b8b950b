// The substitute's writer of dates and times: the given settings' pictures,
// refusing the dates that Windows refuses.
#pragma once

#include "platform/Locale.h"

namespace quorvel::sim {

class SimDateTimeFormat final : public IDateTimeFormat {
public:
    explicit SimDateTimeFormat(LocaleSettings settings);
    std::optional<std::string> ShortDate(const std::chrono::year_month_day& date) const override;
    std::optional<std::string> LongTime(std::chrono::seconds timeOfDay) const override;

private:
    LocaleSettings settings_;
};

}  // namespace quorvel::sim
