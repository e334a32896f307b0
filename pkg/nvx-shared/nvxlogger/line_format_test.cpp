/*
 * Checks line formatting against fixed times and zone offsets. The cases cover date changes across
 * midnight, a leap day, cutting of fractions, and messages with or without a final line end. The
 * local-offset tests change the process-wide TZ variable through ZoneScope, which puts back the
 * earlier value, or its absence, when each case's scope ends.
 */
#include "pkg/nvx-shared/nvxlogger/line_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "pkg/nvx-shared/nvxlogger/nvxlogger.h"

namespace quillet::nvxlogger {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// 2024-05-01 12:45:10 UTC.
const system_clock::time_point kMay1 = system_clock::time_point(seconds(1714567510));

TEST(LineFormat, ZoneOffsets) {
    struct Case {
        int offset;
        const char* want;
    } cases[] = {
        {0, "2024-05-01T12:45:10Z"},
        {3600, "2024-05-01T13:45:10+01:00"},
        {5 * 3600 + 1800, "2024-05-01T18:15:10+05:30"},  // positive half-hour zone
        {-7 * 3600, "2024-05-01T05:45:10-07:00"},
        {-(3 * 3600 + 1800), "2024-05-01T09:15:10-03:30"},
        {12 * 3600, "2024-05-02T00:45:10+12:00"},  // the date moves with the zone
        {-13 * 3600, "2024-04-30T23:45:10-13:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatRfc3339(kMay1, c.offset), c.want) << c.offset;
    }
    // Fractions of a second are cut, not rounded.
    EXPECT_EQ(FormatRfc3339(kMay1 + std::chrono::milliseconds(999), 0), "2024-05-01T12:45:10Z");
    // The expected text shows the leap day of 2000, a century year that is a leap year only under
    // the 400-year rule.
    EXPECT_EQ(FormatRfc3339(system_clock::time_point(seconds(951782400)), 0),
              "2000-02-29T00:00:00Z");
}

TEST(LineFormat, Lines) {
    EXPECT_EQ(FormatLine(EventLevel::Error, kMay1, 3600, "reconcile", 42, "x 5"),
              "[ERROR] 2024-05-01T13:45:10+01:00 reconcile:42: x 5\n");
    // A message that already ends with a line end keeps exactly one.
    EXPECT_EQ(FormatLine(EventLevel::Info, kMay1, 0, "a.cpp", 7, "done\n"),
              "[INFO] 2024-05-01T12:45:10Z a.cpp:7: done\n");
    EXPECT_EQ(FormatLine(EventLevel::Warning, kMay1, 0, "???", 0, ""),
              "[WARNING] 2024-05-01T12:45:10Z ???:0: \n");
    EXPECT_EQ(FormatLine(EventLevel::Debug, kMay1, 0, "d.cpp", 1, "a\nb"),
              "[DEBUG] 2024-05-01T12:45:10Z d.cpp:1: a\nb\n");
    // Only the prefix is compared, which pins down the level name for Panic.
    EXPECT_EQ(FormatLine(EventLevel::Panic, kMay1, 0, "p.cpp", 2, "x").substr(0, 8), "[PANIC] ");
}

TEST(LineFormat, SourceBaseName) {
    EXPECT_EQ(SourceBaseName("/work/main/pkg/x/reconcile.cpp"), "reconcile.cpp");
    EXPECT_EQ(SourceBaseName("C:\\src\\pkg\\x.cpp"), "x.cpp");
    EXPECT_EQ(SourceBaseName("plain.cpp"), "plain.cpp");
    EXPECT_EQ(SourceBaseName(""), "???");
}

// Sets the process's time zone by a POSIX TZ text for the life of the object.
class ZoneScope {
  public:
    explicit ZoneScope(const char* tz) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        Set(tz);
    }
    // On Windows, an absent TZ is put back as an empty value.
    ~ZoneScope() { Set(hadOld_ ? old_.c_str() : nullptr); }

  private:
    static void Set(const char* tz) {
#ifdef _WIN32
        _putenv_s("TZ", tz ? tz : "");
        _tzset();
#else
        if (tz) {
            setenv("TZ", tz, 1);
        } else {
            unsetenv("TZ");
        }
        // The C runtime takes up a new TZ when tzset runs, so the next localtime call uses the new
        // zone.
        tzset();
#endif
    }
    bool hadOld_ = false;
    std::string old_;
};

TEST(LineFormat, LocalOffsetFollowsTheZone) {
    // POSIX TZ texts count hours west of UTC.
    struct Case {
        const char* tz;
        int want;
    } cases[] = {{"IST-5:30", 5 * 3600 + 1800}, {"PST8", -8 * 3600}, {"UTC0", 0}};
    for (const Case& c : cases) {
        ZoneScope zone(c.tz);
        EXPECT_EQ(LocalOffsetSeconds(kMay1), c.want) << c.tz;
    }
}

TEST(LineFormat, LocalOffsetIsWholeMinutesWithinADay) {
    // Uses the host's own zone, so it checks only bounds and whole minutes, not an exact value.
    const int off = LocalOffsetSeconds(system_clock::now());
    EXPECT_EQ(off % 60, 0);
    EXPECT_LE(off, 14 * 3600);
    EXPECT_GE(off, -12 * 3600);
}

}  // namespace
}  // namespace quillet::nvxlogger
