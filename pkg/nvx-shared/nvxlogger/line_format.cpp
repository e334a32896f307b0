/*
 * Builds the text of a log line without the C library's date formatting. The local offset is found
 * per event, the time is shifted by it and split into whole days and seconds of the day, and the
 * days become a calendar date by arithmetic. FormatLine then joins the level name, the time, the
 * source position and the message.
 */
#include "pkg/nvx-shared/nvxlogger/line_format.h"

#include <cstdio>
#include <ctime>

#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

namespace quillet::nvxlogger {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Counts from 0000-03-01 in 400-year eras of 146097 days, with March as month 0 so that a leap
    // day is the last day of its year. For z = 0 this gives doe 135080, yoe 369, doy 306 and mp
    // 10, hence day 1, month 1, and year 1969 moved to 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    // Rounds toward negative infinity, unlike "/". FloorDiv(-1, 86400) is -1, so one second before
    // the epoch falls on day -1 at 23:59:59 instead of day 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

int LocalOffsetSeconds(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &tt) != 0) return 0;
    const std::time_t asUtc = _mkgmtime(&local);
#else
    if (localtime_r(&tt, &local) == nullptr) return 0;
    // The local fields, read as if they were UTC, differ from tt by exactly the offset: in a zone
    // 5:30 east, asUtc - tt is 19800. Any failure gives 0, which is written as "Z".
    const std::time_t asUtc = timegm(&local);
#endif
    if (asUtc == static_cast<std::time_t>(-1)) return 0;
    return static_cast<int>(asUtc - tt);
}

std::string FormatRfc3339(std::chrono::system_clock::time_point t, int offsetSeconds) {
    const int64_t secs =
        std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count() +
        offsetSeconds;
    const int64_t days = FloorDiv(secs, 86400);
    const int64_t inDay = secs - days * 86400;
    int64_t y = 0;
    unsigned mo = 0, d = 0;
    CivilFromDays(days, y, mo, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), mo,
                  d, static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                  static_cast<int>(inDay % 60));
    std::string out = buf;
    if (offsetSeconds == 0) {
        out += 'Z';
    } else {
        const int a = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
        std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', a / 3600,
                      a / 60 % 60);
        out += buf;
    }
    return out;
}

std::string_view SourceBaseName(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
    return path.empty() ? std::string_view("???") : path;
}

std::string FormatLine(EventLevel level, std::chrono::system_clock::time_point t, int offsetSeconds,
                       std::string_view file, unsigned line, std::string_view message) {
    std::string out;
    out.reserve(message.size() + 64);
    out += '[';
    out += LevelName(level);
    out += "] ";
    out += FormatRfc3339(t, offsetSeconds);
    out += ' ';
    out += file;
    out += ':';
    out += std::to_string(line);
    out += ": ";
    out += message;
    if (message.empty() || message.back() != '\n') out += '\n';
    return out;
}

}  // namespace quillet::nvxlogger
