#pragma once

// The kit's date helpers (NSDate(WkCategory)), on the Gregorian calendar in
// the default time zone unless a zone is given.

#include "platform/core/Date.hpp"
#include "platform/core/TimeZone.hpp"
#include "src/widgets/WkDateInformation.hpp"

#include <optional>
#include <string>

namespace WkCategory {

// Midnight starting yesterday's date at the current time of day.
plat::Date yesterday();
// Midnight starting the current month.
plat::Date month();
plat::Date monthDate(plat::Date date);
int weekday(plat::Date date);
// Midnight starting the date's day.
plat::Date timelessDate(plat::Date date);
// Midnight starting the date's month.
plat::Date monthlessDate(plat::Date date);
bool isSameDay(plat::Date date, plat::Date other);
// Whole calendar months between the two months, never negative.
int monthsBetweenDate(plat::Date date, plat::Date other);
// Whole 24-hour spans between the two, never negative.
int daysBetweenDate(plat::Date date, plat::Date other);
bool isToday(plat::Date date);
plat::Date dateByAddingDays(plat::Date date, int days);
// The day of `datePart` at the hour and minute of `timePart`.
std::optional<plat::Date> dateWithDatePartAndTimePart(plat::Date datePart, plat::Date timePart);
// The full month name ("MMMM") and the year ("yyyy") in the device's locale.
std::string monthString(plat::Date date);
std::string yearString(plat::Date date);

WkDateInformation dateInformation(plat::Date date);
WkDateInformation dateInformationWithTimeZone(plat::Date date, plat::TimeZone::Ptr timeZone);
// Fields out of range carry over (31 February is early March); the weekday
// is not read. Nothing when the calendar cannot place the fields.
std::optional<plat::Date> dateFromDateInformation(const WkDateInformation& information);
std::optional<plat::Date> dateFromDateInformation(const WkDateInformation& information, plat::TimeZone::Ptr timeZone);
// "month day year hour:minute:second" with plain numbers.
std::string dateInformationDescriptionWithInformation(const WkDateInformation& information);

}
