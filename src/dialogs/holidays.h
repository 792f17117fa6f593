#pragma once

#include <set>
#include <string>

// The public holidays of Japan in `year`, as "MM-DD" texts, computed from the
// rules in force since 2022; earlier years have none. Years far ahead, where
// the equinox approximation gives a day below 1, simply lack that holiday.
std::set<std::string> get_holiday_set(int year);
