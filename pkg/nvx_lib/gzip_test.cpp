/*
 * Checks the gzip helpers by inflating their output with zlib, checks that GzipString hands back
 * the text when compressing does not pay, and checks that WriteToLog writes nothing without a
 * logger or outside debug mode and otherwise writes plain or Base64-gzip lines to a scratch log
 * file.
 */
#include "pkg/nvx_lib/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "pkg/nvx-shared/nvxlogger/global_config.h"
#include "pkg/platform/crypto.h"
#include "test/support/testsupport.h"

namespace quillet::nvx_lib {
namespace {

// Inflates a gzip-only stream (15 + 16 window bits) into one 1 MiB buffer; a stream that does not
// end inside it reads as "<bad stream>".
std::string Gunzip(const std::string& gz) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = uInt(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = inflate(&z, Z_FINISH);
    out.erase(out.size() - z.avail_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<bad stream>";
}

TEST(Gzip, RoundTripAndHeader) {
    std::string text(10000, 'a');
    auto gz = GzipData(text);
    ASSERT_TRUE(gz.ok());
    // A 10-byte header plus an 8-byte trailer is the least a gzip stream holds, and it starts with
    // the bytes 1f 8b.
    ASSERT_GE(gz.value().size(), 18u);
    EXPECT_EQ(uint8_t(gz.value()[0]), 0x1f);
    EXPECT_EQ(uint8_t(gz.value()[1]), 0x8b);
    EXPECT_EQ(Gunzip(gz.value()), text);
    EXPECT_EQ(Gunzip(GzipData("").value()), "");
}

TEST(Gzip, StringFormOnlyWhenShorter) {
    // Ten digits give a gzip stream whose Base64 is longer than the text, so the text comes back
    // together with the error.
    auto small = GzipString("0123456789");
    EXPECT_EQ(small.value(), "0123456789");
    EXPECT_EQ(small.error().Text(), "no gzip");

    std::string text(10000, 'x');
    auto big = GzipString(text);
    ASSERT_TRUE(big.ok());
    EXPECT_LT(big.value().size(), 200u);
    std::string raw;
    ASSERT_TRUE(platform::crypto::Base64Decode(big.value(), &raw));
    EXPECT_EQ(Gunzip(raw), text);
}

TEST(WriteToLog, WithoutALoggerDoesNothing) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // nullptr becomes an empty Logger, on which WriteToLog returns before formatting.
    WriteToLog(nullptr, "query %s %d", "select", 5);
    WriteToLog(nullptr, "long %s", std::string(5000, 'q'));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(WriteToLog, OutsideDebugModeNothingReachesTheLog) {
    std::string dir = testsupport::ScratchDir("write_to_log_nodebug");
    nvxlogger::SetGlobalConfigPath(dir + "/nvxlogger.json");
    nvxlogger::Options o;
    o.debug = false;
    o.unifiedLogFile = true;
    auto log = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    WriteToLog(log, "short %d", 1);
    WriteToLog(log, "long %s", std::string(5000, 'q'));
    // The marker shows the file is written at all, so the absent lines were dropped, not lost.
    log->Infof("marker %d", 7);
    log->EndLogger();
    std::string text = testsupport::ReadFile(dir + "/quillet.log");
    EXPECT_NE(text.find(": marker 7\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("short 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("gCommand"), std::string::npos) << text;
    nvxlogger::SetGlobalConfigPath("");
}

TEST(WriteToLog, CompressedOrPlainDebugLines) {
    std::string dir = testsupport::ScratchDir("write_to_log");
    nvxlogger::SetGlobalConfigPath(dir + "/nvxlogger.json");
    nvxlogger::Options o;
    o.debug = true;
    o.unifiedLogFile = true;
    auto log = nvxlogger::NvxLogger::NewLogger(dir, "quillet", o);
    // "short 1" does not shrink under gzip plus Base64 and is written plain; 5000 repeated letters
    // do and come out as gCommand.
    WriteToLog(log, "short %d", 1);
    WriteToLog(log, "long %s", std::string(5000, 'q'));
    log->EndLogger();
    std::string text = testsupport::ReadFile(dir + "/quillet.log");
    EXPECT_NE(text.find("gzip_test.cpp"), std::string::npos) << text;
    EXPECT_NE(text.find(": short 1\n"), std::string::npos) << text;
    size_t g = text.find(": gCommand: ");
    ASSERT_NE(g, std::string::npos) << text;
    // 12 is the length of ": gCommand: "; the Base64 runs to the line's end.
    std::string b64 = text.substr(g + 12, text.find('\n', g) - g - 12);
    std::string raw;
    ASSERT_TRUE(platform::crypto::Base64Decode(b64, &raw));
    EXPECT_EQ(Gunzip(raw), "long " + std::string(5000, 'q'));
    nvxlogger::SetGlobalConfigPath("");
}

}  // namespace
}  // namespace quillet::nvx_lib
