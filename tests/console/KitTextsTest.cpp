// The console kit's readers and writers of plain words and numbers, as tables of cases.
#include "console/kit/CapitalisedWords.h"
#include "console/kit/WholeNumber.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace vigilex;
using kit::NumberSpelling;

namespace {

// Ends of the qint64 range, which must come back unchanged from their exact decimal spellings.
constexpr qint64 largest = std::numeric_limits<qint64>::max();
constexpr qint64 smallest = std::numeric_limits<qint64>::min();

// With the plain spelling the locale's grouping and digits do not apply: leading zeros and one
// sign are taken, but white space, separators, points, prefixes, non-ASCII digits and a lone sign
// give no number.
TEST(WholeNumber, PlainTakesASignAndAsciiDigitsOnly)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> number;
    };
    // std::nullopt marks text that must be refused; "9223372036854775808" is one past largest, so
    // an overflow has to be refused rather than wrapped.
    const Case cases[] = {
        {"12", 12},
        {"+5", 5},
        {"-3", -3},
        {"007", 7},
        {"9223372036854775807", largest},
        {"-9223372036854775808", smallest},
        {"9223372036854775808", std::nullopt},
        {"  12 ", std::nullopt},
        {"1,000", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"١٢", std::nullopt},      // Arabic-Indic digits
        {"\u22123", std::nullopt}, // the minus sign character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::readWholeNumber(QString::fromUtf8(c.text), NumberSpelling::plain, QLocale(QLocale::English)),
                  c.number);
    }
}

// The typed spelling uses the same function but accepts the given locale's group separator and
// digits, and trims white space around the number.
TEST(WholeNumber, TypedAlsoTakesTheLocalesSpellingAndSurroundingWhiteSpace)
{
    struct Case
    {
        const char *locale;
        const char *text;
        std::optional<qint64> number;
    };
    // The same text changes meaning with the locale: a comma groups thousands in en_US and C but
    // is a decimal mark in de_DE, and ar_EG accepts ASCII digits beside its own.
    const Case cases[] = {
        {"en_US", "  12 ", 12},
        {"en_US", "+5", 5},
        {"en_US", "-3", -3},
        {"en_US", "1,000", 1000},
        {"en_US", "12,345,678", 12345678},
        {"en_US", "1,00", std::nullopt}, // a group separator out of place
        {"en_US", "1.000", std::nullopt},
        {"en_US", "", std::nullopt},
        {"en_US", "   ", std::nullopt},
        {"en_US", "12abc", std::nullopt},
        {"en_US", "9223372036854775807", largest},
        {"en_US", "9223372036854775808", std::nullopt},
        {"en_US", "١٢", std::nullopt},
        {"C", "1,000", 1000},
        {"de_DE", "1.000", 1000},
        {"de_DE", "1,000", std::nullopt}, // a decimal comma: no thousand
        {"de_DE", " 42 ", 42},
        {"ar_EG", "١٢", 12},
        {"ar_EG", "١٬٠٠٠", 1000},
        {"ar_EG", "12", 12},
        {"fr_FR", "1\u202f000", 1000},
    };
    for (const Case &c : cases) {
        // The trace names both the locale and the text, since one text appears under several
        // locales with different results.
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        EXPECT_EQ(kit::readWholeNumber(QString::fromUtf8(c.text), NumberSpelling::typed,
                                       QLocale(QString::fromLatin1(c.locale))),
                  c.number);
    }
}

TEST(CapitalisedWords, EachWordStartsInUpperCaseAndTheSeparatorsStay)
{
    // Each pair is input and expected output: the rest of each word is lowered, white space of
    // every kind is kept as it was, and a hyphen does not start a new word.
    const std::pair<const char *, const char *> cases[] = {
        {"serious", "Serious"},
        {"CRITICAL", "Critical"},
        {"app hung", "App Hung"},
        {"very HOT\tnow", "Very Hot\tNow"},
        {"two\nlines\r\nhere", "Two\nLines\r\nHere"},
        {"  a  b ", "  A  B "},
        {"ÉCOLE über", "École Über"},
        {"QUAV-Tether", "Quav-tether"},
        {"\xf0\x90\x90\xa8\xf0\x90\x90\xa8 word", "\xf0\x90\x90\x80\xf0\x90\x90\xa8 Word"}, // outside the basic plane
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(kit::capitalisedWords(QString::fromUtf8(text)), QString::fromUtf8(expected));
    }
}

} // namespace
