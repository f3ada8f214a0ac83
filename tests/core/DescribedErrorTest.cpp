/*
 * Checks that errorText gives the plain description for the program's own error types and what()
 * for any other std::exception, and that what() of each type holds the same text. Non-ASCII text
 * must come through as UTF-8 both ways, e.g. "plain \xc3\xa9" from a std::runtime_error reads back
 * as "plain é".
 */
#include "core/DescribedError.h"
#include "core/SafeFiles.h"
#include "core/SecureZip.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace vigilex {
namespace {

TEST(DescribedError, ErrorTextIsTheDescriptionOfOursAndWhatOfAnyOther)
{
    struct Case
    {
        const char *name;
        std::function<void()> raise;
        QString expected;
    };
    // The system_error case builds its expected text from a second, identical exception, because
    // its what() includes a message chosen by the standard library.
    const Case cases[] = {
        {"described", [] { throw DescribedError(QStringLiteral("Caf\u00e9 closed")); },
         QStringLiteral("Caf\u00e9 closed")},
        {"file system", [] { throw FileSystemError(QStringLiteral("Could not open the folder"), ENOENT); },
         QStringLiteral("Could not open the folder")},
        {"archive", [] { throw ArchiveError::emptyArchive(); }, QStringLiteral("The archive extracted to nothing.")},
        {"standard", [] { throw std::runtime_error("plain \xc3\xa9"); }, QStringLiteral("plain \u00e9")},
        {"system", [] { throw std::system_error(std::make_error_code(std::errc::permission_denied), "open"); },
         QString::fromUtf8(std::system_error(std::make_error_code(std::errc::permission_denied), "open").what())},
    };
    for (const Case &c : cases) {
        try {
            c.raise();
            // Reached only when raise returns normally; any throw skips this line and goes to the
            // catch.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const std::exception &error) {
            EXPECT_EQ(errorText(error), c.expected) << c.name;
            EXPECT_EQ(QString::fromUtf8(error.what()), c.expected) << c.name;
        }
    }
}

} // namespace
} // namespace vigilex
