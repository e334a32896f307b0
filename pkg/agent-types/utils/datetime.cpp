/*
 * Reads date-time texts into Time values. WindowsDateTime tries fixed WMI and CIM layouts first,
 * read through ReadCompact and ValidCivil, and only then the regular-expression forms of
 * ParseFreeFormDate. Instants come from DaysFromCivil with the zone offset subtracted from the
 * wall clock, or from mktime when a text names no zone. The compiled forms are built once on first
 * use and shared afterwards.
 */
#include "pkg/agent-types/utils/datetime.h"

#include <ctime>
#include <optional>
#include <string>

#include "pkg/agent-types/utils/regex.h"
#include "pkg/agent-types/utils/strings.h"
#include "pkg/nvx-shared/unicode/number_text.h"

namespace quillet::utils {

// Counts from a year that starts in March so the leap day falls last, in 400-year eras of 146097
// days, then rebases to 1970. For 1970-01-01: y becomes 1969, era 4, yoe 369, mp 10, doy 306, doe
// 135080, and 4*146097+135080-719468 gives 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    // Floors the division for negative years, since C++ division truncates toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

namespace {

// m must be 1..12; ValidCivil checks the month before calling here.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

// Reads exactly n decimal digits at pos.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
    const std::optional<int> v = unicode::DigitsAt(s, pos, n);
    if (v) out = *v;
    return v.has_value();
}

// No range checks are made here; callers pass fields that have passed ValidCivil.
int64_t UnixOfCivil(int y, int mo, int d, int h, int mi, int s) {
    return DaysFromCivil(y, mo, d) * 86400 + int64_t{h} * 3600 + int64_t{mi} * 60 + s;
}

// "yyyymmddHHMMSS" at the start of s, optionally followed by ".ffffff";
// fraction digits is 0 or 6.
bool ReadCompact(std::string_view s, bool withFraction, Time& t, int& year) {
    int y, mo, d, h = 0, mi = 0, sec = 0, frac = 0;
    if (!Digits(s, 0, 4, y) || !Digits(s, 4, 2, mo) || !Digits(s, 6, 2, d)) return false;
    if (!Digits(s, 8, 2, h) || !Digits(s, 10, 2, mi) || !Digits(s, 12, 2, sec)) return false;
    if (withFraction) {
        // The dot at index 14 and six digits at 15..20 need 21 characters; the microseconds become
        // nanoseconds below.
        if (s.size() < 21 || s[14] != '.' || !Digits(s, 15, 6, frac)) return false;
    }
    if (!ValidCivil(y, mo, d, h, mi, sec)) return false;
    // The fields are placed as UTC; callers shift unixSeconds by the zone afterwards.
    t = TimeFromCivil(y, mo, d, h, mi, sec, frac * 1000, 0);
    year = y;
    return true;
}

// The offset east of UTC, in seconds, of a zone abbreviation: UTC, GMT, Z
// and the common North American and European names. Other names are not
// guessed at: none.
std::optional<int32_t> ZoneOffset(std::string_view z) {
    struct Zone {
        const char* name;
        int32_t minutes;
    };
    static const Zone zones[] = {
        {"Z", 0},      {"UT", 0},     {"UTC", 0},    {"GMT", 0},    {"NST", -210},  {"NDT", -150},
        {"AST", -240}, {"ADT", -180}, {"EST", -300}, {"EDT", -240}, {"CST", -360},  {"CDT", -300},
        {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420}, {"AKST", -540}, {"AKDT", -480},
        {"HST", -600}, {"HDT", -540}, {"WET", 0},    {"WEST", 60},  {"BST", 60},    {"CET", 60},
        {"CEST", 120}, {"MET", 60},   {"MEST", 120}, {"EET", 120},  {"EEST", 180},  {"MSK", 180},
    };
    // The match is exact and case-sensitive, so utc gives none.
    for (const Zone& zone : zones) {
        if (z == zone.name) return zone.minutes * 60;
    }
    return std::nullopt;
}

}  // namespace

bool ValidCivil(int y, int mo, int d, int h, int mi, int s) {
    if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo)) return false;
    // Second 60 is refused, so a leap second never reads.
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60;
}

Time TimeFromCivil(int y, int mo, int d, int h, int mi, int s, int32_t ns, int32_t offset) {
    Time t;
    // Wall 10:00 at offset 7200 (UTC+2) gives the instant 08:00 UTC.
    t.unixSeconds = UnixOfCivil(y, mo, d, h, mi, s) - offset;
    t.nanosecond = ns;
    t.offsetSeconds = offset;
    return t;
}

Time LocalTimeFromCivil(int y, int mo, int d, int h, int mi, int s, int32_t ns) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies at that date.
    tm.tm_isdst = -1;
    std::time_t local = std::mktime(&tm);
    int32_t offset = 0;
    if (local != static_cast<std::time_t>(-1)) {
        // mktime may have moved a time that falls in a gap; the offset is the
        // difference between the wall clock it settled on and the instant.
        int64_t wall = UnixOfCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                   tm.tm_min, tm.tm_sec);
        // Wall 12:00 in a zone at UTC+1 gives an instant of 11:00 UTC, so the offset is 3600.
        offset = static_cast<int32_t>(wall - static_cast<int64_t>(local));
        Time t;
        t.unixSeconds = static_cast<int64_t>(local);
        t.nanosecond = ns;
        t.offsetSeconds = offset;
        return t;
    }
    // When mktime fails, the fields are read as UTC with offset 0.
    return TimeFromCivil(y, mo, d, h, mi, s, ns, 0);
}

namespace {

int MonthByName(std::string_view name) {
    static const char* const names[] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
    std::string n = ToLower(name);
    // Full names match in any case, and so do three-letter prefixes; sept is the one four-letter
    // short form. Anything else gives 0, which ValidCivil rejects later.
    if (n == "sept") return 9;
    for (int i = 0; i < 12; ++i) {
        std::string full = names[i];
        if (n == full || (n.size() == 3 && full.compare(0, 3, n) == 0)) return i + 1;
    }
    return 0;
}

// An optional time after T, a blank, or a comma and blanks; seconds, a fraction of up to nine
// digits after . or , and an AM/PM marker with optional dots are each optional.
const char* const kTime =
    R"((?:(?:[T ]|,? +)(?<H>\d{1,2}):(?<M>\d{2})(?::(?<S>\d{2})(?:[.,](?<F>\d{1,9}))?)?)"
    R"(( *(?<ampm>[AaPp]\.?[Mm]\.?))?)?)";
// An optional zone: Z, three to five capitals looked up in ZoneOffset, or a sign with two hour
// digits and optional minutes.
const char* const kZone = R"((?: *(?<z>Z|[A-Z]{3,5}|[+-]\d{2}(?::?\d{2})?))?)";

const std::vector<Regex>& Forms() {
    // Order matters: ParseFreeFormDate takes the first form that matches and treats index 1 as the
    // month-first numeric form.
    static const std::vector<Regex> forms = [] {
        std::vector<std::string> p = {
            // 2023-10-15, 2023/10/15 08:30, 2023.10.15T08:30:00.5+02:00
            std::string(R"(^(?<y>\d{4})[-/.](?<mo>\d{1,2})[-/.](?<d>\d{1,2}))") + kTime + kZone +
                " *$",
            // 10/15/2023, 10-15-23 8:30 PM (month first; a first number above
            // 12 is the day)
            std::string(R"(^(?<mo>\d{1,2})[-/.](?<d>\d{1,2})[-/.](?<y>\d{4}|\d{2}))") + kTime +
                kZone + " *$",
            // Oct 15, 2023; Sunday, October 15th 2023 08:30
            std::string(R"(^(?:[A-Za-z]+,? +)?(?<mon>[A-Za-z]{3,9})\.? +(?<d>\d{1,2}))"
                        R"((?:st|nd|rd|th)?,? +(?<y>\d{4}))") +
                kTime + kZone + " *$",
            // 15 Oct 2023; 15-Oct-2023; Sun, 15 Oct 2023 08:30:00 +0200
            std::string(
                R"(^(?:[A-Za-z]+,? +)?(?<d>\d{1,2})(?:st|nd|rd|th)?[ -](?<mon>[A-Za-z]{3,9}))"
                R"(\.?[ -](?<y>\d{4}|\d{2}))") +
                kTime + kZone + " *$",
            // Sun Oct 15 08:30:00 2023; Sun Oct 15 08:30:00 UTC 2023
            R"(^[A-Za-z]+ +(?<mon>[A-Za-z]{3,9}) +(?<d>\d{1,2}) +(?<H>\d{1,2}):(?<M>\d{2}))"
            R"((?::(?<S>\d{2}))?(?: +(?<z>[A-Z]{3,5}|[+-]\d{4}))? +(?<y>\d{4}) *$)",
        };
        std::vector<Regex> out;
        for (const auto& s : p) out.push_back(Regex::MustCompile(s));
        return out;
    }();
    return forms;
}

// A captured run of digits: 0 for a group that took no part, -1 for a value
// beyond an int.
int ToInt(std::string_view s) {
    // Sign None refuses a leading sign, and -1 fails every range in ValidCivil.
    if (s.empty()) return 0;
    return unicode::ParseInteger<int>(s, {.sign = unicode::Sign::None}).value_or(-1);
}

}  // namespace

std::optional<Time> ParseFreeFormDate(std::string_view input) {
    std::string_view text = TrimSpaceView(input);
    // The 200-character cap bounds the regular-expression work on long input.
    if (text.empty() || text.size() > 200) return std::nullopt;
    const auto& forms = Forms();
    for (size_t f = 0; f < forms.size(); ++f) {
        auto m = forms[f].Find(text);
        if (!m) continue;
        int y = ToInt(m->Named("y"));
        // Two-digit years 69..99 mean 19xx and 00..68 mean 20xx, so 23 is 2023 and 70 is 1970.
        if (m->Named("y").size() == 2) y += y >= 69 ? 1900 : 2000;
        int mo = m->Named("mon").empty() ? ToInt(m->Named("mo")) : MonthByName(m->Named("mon"));
        int d = ToInt(m->Named("d"));
        // 10/15/2023 stays month then day; in 15/10/2023 the first number is above 12 and the
        // second at most 12, so they swap and read 10 October.
        if (f == 1 && mo > 12 && d <= 12) std::swap(mo, d);
        int h = ToInt(m->Named("H"));
        int mi = ToInt(m->Named("M"));
        int s = ToInt(m->Named("S"));
        auto frac = m->Named("F");
        int32_t ns = frac.empty() ? 0 : unicode::FractionNanoseconds(frac).value_or(0);
        auto ampm = m->Named("ampm");
        if (!ampm.empty()) {
            // 12-hour clock: 12 AM becomes 0, 12 PM stays 12, 8 PM becomes 20; hour 0 or 13 with a
            // marker is refused.
            if (h < 1 || h > 12) return std::nullopt;
            bool pm = ampm[0] == 'p' || ampm[0] == 'P';
            if (h == 12) h = 0;
            if (pm) h += 12;
        }
        // A match with bad fields ends the search with none; later forms are not tried.
        if (!ValidCivil(y, mo, d, h, mi, s)) return std::nullopt;
        auto z = m->Named("z");
        if (z.empty()) return LocalTimeFromCivil(y, mo, d, h, mi, s, ns);
        int32_t offset = 0;
        if (z[0] != '+' && z[0] != '-') {
            auto named = ZoneOffset(z);
            if (!named) return std::nullopt;  // a zone name that is not known
            offset = *named;
        } else {
            std::string digits;
            for (char c : z.substr(1)) {
                if (c != ':') digits += c;
            }
            // +0530 and +05:30 both leave digits 0530, which is 5 hours 30 minutes or 19800
            // seconds; +05 gives 18000.
            int hh = ToInt(std::string_view(digits).substr(0, 2));
            int mm = digits.size() >= 4 ? ToInt(std::string_view(digits).substr(2, 2)) : 0;
            if (hh > 23 || mm > 59) return std::nullopt;
            offset = (hh * 3600 + mm * 60) * (z[0] == '-' ? -1 : 1);
        }
        return TimeFromCivil(y, mo, d, h, mi, s, ns, offset);
    }
    return std::nullopt;
}

std::optional<Time> WindowsDateTime(std::string_view text) {
    Time t;
    int year = 0;
    // 1. The WMI form with a zone name.
    if (auto offset = text.size() > 21 ? ZoneOffset(text.substr(21)) : std::nullopt;
        offset && ReadCompact(text, true, t, year)) {
        // The fields are the wall clock of that zone.
        t.unixSeconds -= *offset;
        t.offsetSeconds = *offset;
        return t;
    }
    // 2. The CIM DATETIME form with a numeric offset.
    if ((text.size() == 25 || text.size() == 26) && ReadCompact(text, true, t, year)) {
        // Index 21 holds the sign right after the six fraction digits.
        char sign = text[21];
        int offset = -1;
        if (sign == '+' || sign == '-') {
            int a = 0, b = 0;
            if (text.size() == 25 && Digits(text, 22, 3, a)) {
                // Length 25 gives three digits of minutes, so -300 is -18000 seconds; length 26
                // gives hours and minutes, so -0500 is the same. Any other sign leaves offset at
                // -1 and falls through.
                offset = a * 60;
            } else if (text.size() == 26 && Digits(text, 22, 2, a) && Digits(text, 24, 2, b) &&
                       b < 60) {
                offset = a * 3600 + b * 60;
            }
        }
        if (offset >= 0) {
            if (sign == '-') offset = -offset;
            // Subtracting a negative offset moves the instant later: 12:30 at -300 becomes 17:30
            // UTC.
            t.unixSeconds -= offset;
            t.offsetSeconds = offset;
            return t;
        }
    }
    // 3. 14 digits of date and time before the first ".".
    std::string_view head = text.substr(0, text.find('.'));
    // The trimmed head before the first dot must be exactly 14 digits, and it is read as UTC.
    head = TrimSpaceView(head);
    if (head.size() == 14 && unicode::IsDigits(head) && ReadCompact(head, false, t, year)) return t;
    // 4. 8 digits of date.
    if (text.size() >= 8) {
        int y, mo, d;
        if (Digits(text, 0, 4, y) && Digits(text, 4, 2, mo) && Digits(text, 6, 2, d) &&
            ValidCivil(y, mo, d, 0, 0, 0)) {
            return TimeFromCivil(y, mo, d, 0, 0, 0, 0, 0);
        }
    }
    // 5. Free-form, local zone, only after 2000.
    auto free = ParseFreeFormDate(text);
    if (!free) return std::nullopt;
    int64_t localSeconds = free->unixSeconds + free->offsetSeconds;
    // Floor division puts times before 1970 on the right day: -1 second gives day -1, not 0.
    int64_t days = localSeconds >= 0 ? localSeconds / 86400 : (localSeconds - 86399) / 86400;
    // The local day must be 2001-01-01 or later, so 12/31/2000 is refused and 1/1/2001 is kept.
    if (days < DaysFromCivil(2001, 1, 1)) return std::nullopt;
    return free;
}

}  // namespace quillet::utils
