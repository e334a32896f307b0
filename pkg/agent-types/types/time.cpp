/*
 * Implements Time, stored as seconds since 0001-01-01 UTC, a nanosecond part and a display offset.
 * Conversions go through proleptic Gregorian day counts from 1970 (DaysFromCivil, CivilFromDays),
 * using floor division so that times before 1970 round correctly. FromUnix keeps nanoseconds in
 * 0..999999999, and every other constructor passes through it. Civil gives the calendar fields in
 * the stored offset, which DateText and Format render. Parse reads either layout one fixed-width
 * field at a time and builds the result with FromCivil.
 */
#include "pkg/agent-types/types/time.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "pkg/nvx-shared/gofmt/gofmt.h"
#include "pkg/nvx-shared/unicode/ascii_trim.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::types {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1000000000;
// Seconds from 0001-01-01T00:00:00Z to 1970-01-01T00:00:00Z.
constexpr int64_t kUnixToInternal = 719162 * kSecondsPerDay;

// Rounds toward negative infinity, unlike C++ "/". For example, FloorDiv(-1, 1000000000) is -1,
// not 0, so a - q*b stays in 0..b-1 for a positive b.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date; the day may lie outside
// the month (it carries over linearly).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so January and February belong to the previous year and a leap
    // day falls at the end of a year.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years, which is 146097 days.
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Day of the year counted from March 1. For March 1 this gives (0*153+2)/5 = 0; for January 1,
    // (10*153+2)/5 = 306.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Trace for 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080. 4*146097 +
    // 135080 = 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: z is days since 1970-01-01. Year, month and day are written
// through the output parameters, with the month in 1..12.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The subtractions and additions remove the leap days inside the era before dividing by 365.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March-based year, so January and February move to the next year again.
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be in 1..12 because it indexes the table; Parse checks the month before calling this.
int DaysIn(int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Zero-pads the digits to width; a minus sign goes before the padding, so -5 with width 4 gives
// "-0005".
void AppendDigits(std::string& out, int64_t v, int width) {
    if (v < 0) {
        out += '-';
        v = -v;
    }
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) out.append(width - s.size(), '0');
    out += s;
}

// The offset of the machine's local zone at the given Unix second.
int32_t LocalOffset(std::time_t t) {
    std::tm lt{};
#ifdef _WIN32
    if (localtime_s(&lt, &t) != 0) return 0;
#else
    if (localtime_r(&t, &lt) == nullptr) return 0;
#endif
    int64_t local = DaysFromCivil(lt.tm_year + 1900LL, lt.tm_mon + 1, lt.tm_mday) * kSecondsPerDay +
                    lt.tm_hour * 3600LL + lt.tm_min * 60LL + lt.tm_sec;
    return static_cast<int32_t>(local - static_cast<int64_t>(t));
}

// Reads exactly n digits at text[pos].
bool Digits(std::string_view text, size_t& pos, size_t n, int& value) {
    const std::optional<int> v = unicode::DigitsAt(text, pos, n);
    if (!v) return false;
    pos += n;
    value = *v;
    return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

// nsec may be any value, including a negative one. nsec = -1 becomes one second earlier plus
// 999999999 ns.
Time Time::FromUnix(int64_t sec, int64_t nsec, int32_t offsetSeconds) {
    sec += FloorDiv(nsec, kNanosPerSecond);
    nsec -= FloorDiv(nsec, kNanosPerSecond) * kNanosPerSecond;
    Time t;
    t.sec_ = sec + kUnixToInternal;
    t.nsec_ = static_cast<int32_t>(nsec);
    t.offset_ = offsetSeconds;
    return t;
}

// The month is normalised first because DaysFromCivil needs 1..12; month 13 becomes January of
// year+1 and month 0 becomes December of year-1. Day, hour, minute and second carry over through
// the linear sum.
Time Time::FromCivil(int year, int month, int day, int hour, int minute, int second, int64_t nsec,
                     int32_t offsetSeconds) {
    int64_t y = year;
    int64_t m = month - 1;
    y += FloorDiv(m, 12);
    m = m - FloorDiv(m, 12) * 12 + 1;
    int64_t days = DaysFromCivil(y, m, day);
    int64_t local = days * kSecondsPerDay + hour * 3600LL + minute * 60LL + second;
    // Subtracting the offset turns the local seconds into the UTC instant; 23:30 at -18000 becomes
    // 04:30 UTC the next day.
    return FromUnix(local - offsetSeconds, nsec, offsetSeconds);
}

Time Time::NowUTC() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // The whole nanosecond count goes in as nsec, and FromUnix splits it into seconds.
    return FromUnix(0, ns, 0);
}

Time Time::Now() {
    Time t = NowUTC();
    // The offset is looked up at this very instant, so the daylight-saving state at that moment is
    // used.
    return t.In(LocalOffset(static_cast<std::time_t>(t.Unix())));
}

int64_t Time::Unix() const {
    return sec_ - kUnixToInternal;
}

int64_t Time::UnixNano() const {
    return Unix() * kNanosPerSecond + nsec_;
}

Time Time::In(int32_t offsetSeconds) const {
    Time t = *this;
    t.offset_ = offsetSeconds;
    return t;
}

// d is split into floored seconds and a non-negative remainder. The summed nanoseconds can reach
// almost 2e9, which FromUnix carries into the seconds.
Time Time::Add(std::chrono::nanoseconds d) const {
    int64_t n = d.count();
    Time t = FromUnix(Unix() + FloorDiv(n, kNanosPerSecond),
                      nsec_ + (n - FloorDiv(n, kNanosPerSecond) * kNanosPerSecond), offset_);
    return t;
}

// Compares stored instants only; the offsets play no part.
std::chrono::nanoseconds Time::Sub(const Time& earlier) const {
    return std::chrono::nanoseconds((sec_ - earlier.sec_) * kNanosPerSecond +
                                    (nsec_ - earlier.nsec_));
}

// Floor division keeps rest in 0..86399 for times before 1970 and before the offset epoch.
CivilTime Time::Civil() const {
    int64_t local = Unix() + offset_;
    int64_t days = FloorDiv(local, kSecondsPerDay);
    int64_t rest = local - days * kSecondsPerDay;
    CivilTime c;
    int64_t y = 0;
    CivilFromDays(days, y, c.month, c.day);
    c.year = static_cast<int>(y);
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest / 60 % 60);
    c.second = static_cast<int>(rest % 60);
    c.nanosecond = nsec_;
    // Day 0, 1970-01-01, was a Thursday; adding 4 and taking a floor modulo 7 makes Sunday 0.
    c.weekday = static_cast<int>((days + 4) - FloorDiv(days + 4, 7) * 7);
    c.yearDay = static_cast<int>(days - DaysFromCivil(y, 1, 1) + 1);
    return c;
}

std::string Time::DateText() const {
    CivilTime c = Civil();
    std::string out;
    AppendDigits(out, c.year, 4);
    out += '-';
    AppendDigits(out, c.month, 2);
    out += '-';
    AppendDigits(out, c.day, 2);
    return out;
}

// The fraction is padded to nine digits and then stripped of trailing zeros: 500000000 gives ".5"
// and 1500 gives ".0000015". The offset is written in whole minutes, so any leftover seconds are
// dropped; -18000 gives "-05:00".
std::string Time::Format(bool fraction) const {
    CivilTime c = Civil();
    std::string out = DateText();
    out += 'T';
    AppendDigits(out, c.hour, 2);
    out += ':';
    AppendDigits(out, c.minute, 2);
    out += ':';
    AppendDigits(out, c.second, 2);
    if (fraction && nsec_ != 0) {
        std::string frac = std::to_string(nsec_);
        frac.insert(0, 9 - frac.size(), '0');
        out += '.';
        out += unicode::TrimRightChars(frac, "0");
    }
    if (offset_ == 0) {
        out += 'Z';
    } else {
        int32_t minutes = (offset_ < 0 ? -offset_ : offset_) / 60;
        out += offset_ < 0 ? '-' : '+';
        AppendDigits(out, minutes / 60, 2);
        out += ':';
        AppendDigits(out, minutes % 60, 2);
    }
    return out;
}

std::string Time::RFC3339() const {
    return Format(false);
}

std::string Time::RFC3339Nano() const {
    return Format(true);
}

void Time::WriteJson(json::Writer& w) const {
    w.String(RFC3339Nano());
}

result::Result<Time> Time::ParseRFC3339(std::string_view text) {
    return Parse(text, true);
}

result::Result<Time> Time::ParseNumericOffset(std::string_view text) {
    return Parse(text, false);
}

// The layout strings serve only the error text. Every field before the fraction has a fixed width,
// so each failure reports its field's fixed start (0, 5, 8, 11, 14, 17).
result::Result<Time> Time::Parse(std::string_view text, bool rfc3339) {
    const char* layout = rfc3339 ? "2006-01-02T15:04:05Z07:00" : "2006-01-02T15:04:05-0700";
    auto fail = [&](size_t pos) {
        return result::Error(gofmt::Sprintf("parsing time %q as %q: cannot parse %q", text, layout,
                                            text.substr(pos < text.size() ? pos : text.size())));
    };
    size_t p = 0;
    int year, month, day, hour, minute, second;
    if (!Digits(text, p, 4, year) || !Expect(text, p, '-')) return fail(0);
    if (!Digits(text, p, 2, month) || month < 1 || month > 12 || !Expect(text, p, '-'))
        return fail(5);
    // The day is checked against the parsed year and month, so February 29 passes only in a leap
    // year.
    if (!Digits(text, p, 2, day) || day < 1 || day > DaysIn(year, month)) return fail(8);
    if (!Expect(text, p, 'T')) return fail(p);
    if (!Digits(text, p, 2, hour) || hour > 23 || !Expect(text, p, ':')) return fail(11);
    if (!Digits(text, p, 2, minute) || minute > 59 || !Expect(text, p, ':')) return fail(14);
    // Second 60 is rejected, so leap seconds do not parse.
    if (!Digits(text, p, 2, second) || second > 59) return fail(17);
    int64_t nsec = 0;
    // The fraction is optional and may start with a comma as well as a period.
    if (p < text.size() && (text[p] == '.' || text[p] == ',')) {
        ++p;
        const size_t start = p;
        p = unicode::DigitsEnd(text, start);
        // Digits past the ninth are read and dropped.
        std::optional<int32_t> fraction =
            unicode::FractionNanoseconds(text.substr(start, p - start));
        // When FractionNanoseconds gives no value, the error points at the separator.
        if (!fraction) return fail(start - 1);
        nsec = *fraction;
    }
    int32_t offset = 0;
    // "Z" is accepted only in the RFC 3339 form; the numeric form needs a sign.
    if (rfc3339 && p < text.size() && text[p] == 'Z') {
        ++p;
    } else if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        size_t at = p;
        bool negative = text[p] == '-';
        ++p;
        int oh, om;
        if (!Digits(text, p, 2, oh) || oh > 23 || (rfc3339 && !Expect(text, p, ':')) ||
            !Digits(text, p, 2, om) || om > 59)
            return fail(at);
        offset = (oh * 3600 + om * 60) * (negative ? -1 : 1);
    } else {
        // A missing zone is an error; no local zone is assumed.
        return fail(p);
    }
    // Trailing text after the zone is rejected.
    if (p != text.size()) return fail(p);
    // All fields are in range by now, so FromCivil carries nothing. "2023-10-15T23:30:00-05:00"
    // gives the instant 04:30 UTC on the 16th, shown at -05:00.
    return FromCivil(year, month, day, hour, minute, second, nsec, offset);
}

}  // namespace quillet::types
