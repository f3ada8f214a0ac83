/*
 * Tests fileByteCountText, which turns a byte count into decimal-unit text with "byte" in the
 * singular and "bytes" in the plural.
 */
#include "core/ByteCountText.h"

#include <gtest/gtest.h>

#include <limits>

namespace vigilex {
namespace {

TEST(ByteCountText, DecimalUnitsAsFileSizesAreRead)
{
    // The base is 1000 and about three significant digits are kept: 999,500 rounds to 1000 KB and
    // is shown as 1 MB, and 12.34 MB becomes 12.3 MB.
    const std::pair<qint64, const char *> rows[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'500'000, "1.5 MB"},
        {12'340'000, "12.3 MB"},
        {2'345'000'000, "2.35 GB"},
        {1'200'000'000'000, "1.2 TB"},
        {-5, "-5 bytes"},
    };
    for (const auto &[bytes, text] : rows) {
        EXPECT_EQ(fileByteCountText(bytes), QString::fromLatin1(text)) << bytes;
    }
    // The extremes still produce text, and the largest value stays in PB.
    EXPECT_FALSE(fileByteCountText(std::numeric_limits<qint64>::min()).isEmpty());
    EXPECT_TRUE(fileByteCountText(std::numeric_limits<qint64>::max()).endsWith(QStringLiteral(" PB")));
}

} // namespace
} // namespace vigilex
