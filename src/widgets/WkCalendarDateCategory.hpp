#pragma once

// The calendars' month arithmetic (NSDate(calendarcategory)). Month dates
// are midnight GMT of the first of the month.

#include "platform/core/Date.hpp"

namespace WkCalendarCategory {

// Midnight GMT of the first of the date's month (read in GMT).
plat::Date firstOfMonth(plat::Date date);
// The same day of the next or previous month at midnight GMT; a day past
// the end of that month carries over.
plat::Date nextMonth(plat::Date date);
plat::Date previousMonth(plat::Date date);
// Midnight (device time zone) starting the last day of the date's month.
plat::Date lastOfMonthDate(plat::Date date);
plat::Date lastOfCurrentMonth();

}
