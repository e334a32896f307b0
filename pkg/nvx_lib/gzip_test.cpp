#include "pkg/nvx_lib/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "pkg/platform/crypto.h"

namespace quillet::nvx_lib {
namespace {

std::string Gunzip(const std::string& gz) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = uInt(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = inflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<bad stream>";
}

TEST(Gzip, RoundTripAndHeader) {
    std::string text(10000, 'a');
    auto gz = GzipData(text);
    ASSERT_TRUE(gz.ok());
    ASSERT_GE(gz.value().size(), 18u);
    EXPECT_EQ(uint8_t(gz.value()[0]), 0x1f);
    EXPECT_EQ(uint8_t(gz.value()[1]), 0x8b);
    EXPECT_EQ(Gunzip(gz.value()), text);
    EXPECT_EQ(Gunzip(GzipData("").value()), "");
}

TEST(Gzip, StringFormOnlyWhenShorter) {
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
    WriteToLog(nullptr, "query %s %d", "select", 5);
    SUCCEED();
}

}  // namespace
}  // namespace quillet::nvx_lib
