// A point in time: an instant (seconds and nanoseconds) together with the
// zone offset that it is shown and written with. The zero value is the zero
// time 0001-01-01T00:00:00Z, which is what a time that was never set holds.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/nvx-shared/json/writer.h"
#include "pkg/nvx-shared/result/result.h"

namespace quillet::types {

// The calendar fields of a time in its own zone.
struct CivilTime {
    int year = 1;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int32_t nanosecond = 0;
    int weekday = 1;  // 0 = Sunday
    int yearDay = 1;  // 1..366
};

class Time {
  public:
    Time() = default;

    // The instant sec seconds and nsec nanoseconds after 1970-01-01T00:00:00Z,
    // shown with the given offset east of UTC in seconds.
    static Time FromUnix(int64_t sec, int64_t nsec = 0, int32_t offsetSeconds = 0);
    // The instant whose calendar fields in the zone offsetSeconds east of UTC are
    // the given ones. Out-of-range fields carry over (month 13 is January of
    // the next year, second 60 the next minute).
    static Time FromCivil(int year, int month, int day, int hour, int minute, int second,
                          int64_t nsec = 0, int32_t offsetSeconds = 0);
    // The current time, in the machine's local zone or in UTC.
    static Time Now();
    static Time NowUTC();

    // "2006-01-02T15:04:05Z" or with "+07:00"; a fraction of up to nine digits
    // ("2006-01-02T15:04:05.5Z") is accepted.
    static result::Result<Time> ParseRFC3339(std::string_view text);
    // The same with a numeric offset without colon and no "Z"
    // ("2006-01-02T15:04:05+0700").
    static result::Result<Time> ParseNumericOffset(std::string_view text);

    bool IsZero() const { return sec_ == 0 && nsec_ == 0; }
    int64_t Unix() const;
    int64_t UnixNano() const;
    int32_t Nanosecond() const { return nsec_; }
    int32_t Offset() const { return offset_; }
    CivilTime Civil() const;

    // The same instant shown in UTC or with another offset.
    Time UTC() const { return In(0); }
    Time In(int32_t offsetSeconds) const;
    Time Add(std::chrono::nanoseconds d) const;
    std::chrono::nanoseconds Sub(const Time& earlier) const;

    // RFC 3339 in the time's own zone, "Z" for a zero offset; RFC3339 has whole
    // seconds, RFC3339Nano a fraction of up to nine digits without trailing
    // zeros when the fraction is not zero.
    std::string RFC3339() const;
    std::string RFC3339Nano() const;
    // "2006-01-02" in the time's own zone.
    std::string DateText() const;

    // The JSON form: the RFC3339Nano text as a string.
    void WriteJson(json::Writer& w) const;

    // Instants compare whatever their offsets.
    bool Equal(const Time& o) const { return sec_ == o.sec_ && nsec_ == o.nsec_; }
    bool Before(const Time& o) const {
        return sec_ < o.sec_ || (sec_ == o.sec_ && nsec_ < o.nsec_);
    }
    bool After(const Time& o) const { return o.Before(*this); }
    // Equality of instant and offset.
    bool operator==(const Time& o) const = default;

  private:
    std::string Format(bool fraction) const;
    // RFC 3339 (rfc3339) or the numeric-offset form.
    static result::Result<Time> Parse(std::string_view text, bool rfc3339);

    // Seconds since 0001-01-01T00:00:00Z.
    int64_t sec_ = 0;
    int32_t nsec_ = 0;
    int32_t offset_ = 0;
};

}  // namespace quillet::types
