// Date and time texts of the machine (WMI DATETIME values, registry install
// dates, free-form dates) read into points in time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::utils {

// A point in time as the parsers here read it: the instant (seconds and
// nanoseconds since 1970-01-01T00:00:00Z) and the zone offset east of UTC,
// in seconds, that the text gave. This package comes before the payload
// records, so it cannot use their time type; the payload's time is made of it
// with types::Time::FromUnix(unixSeconds, nanosecond, offsetSeconds).
struct Time {
    int64_t unixSeconds = 0;
    int32_t nanosecond = 0;
    int32_t offsetSeconds = 0;

    int32_t OffsetMinutes() const { return offsetSeconds / 60; }
    bool operator==(const Time&) const = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day);
// True when the fields form a real date and time of day (second 0..59).
bool ValidCivil(int year, int month, int day, int hour, int minute, int second);
// The instant whose wall-clock fields, in the zone offsetSeconds east of UTC,
// are the given ones.
Time TimeFromCivil(int year, int month, int day, int hour, int minute, int second,
                   int32_t nanosecond, int32_t offsetSeconds);
// The same wall-clock fields read in the machine's local zone.
Time LocalTimeFromCivil(int year, int month, int day, int hour, int minute, int second,
                        int32_t nanosecond);

// A WMI or registry date-time text: the WMI form with a zone name
// ("20231015123045.123456UTC"), the CIM DATETIME form with its offset in
// minutes ("20231015123045.123456-300") or in hours and minutes
// ("...-0500"), 14 digits of date and time before any ".", 8 digits of date
// (each taken as UTC when they carry no zone), and last the common written
// forms of dates read in the local zone (years up to 2000 refused there).
// None when nothing reads.
std::optional<Time> WindowsDateTime(std::string_view text);

// The free-form step alone: ISO forms ("2023-10-15", "2023-10-15T08:30:00Z",
// "2023/10/15 08:30"), month-first numeric forms ("10/15/2023 8:30:00 PM"),
// month names ("Oct 15, 2023", "15 October 2023", "15-Oct-2023",
// "Sun, 15 Oct 2023 08:30:00 +0200") and the C library form
// ("Sun Oct 15 08:30:00 2023"). Without a zone in the text the local zone
// applies. No year floor.
std::optional<Time> ParseFreeFormDate(std::string_view text);

}  // namespace quillet::utils
