/*
 * Tests that systemLogFields builds journal fields as KEY=value byte strings, in the order
 * MESSAGE, PRIORITY, SYSLOG_IDENTIFIER, CATEGORY.
 */
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

using namespace vigilex::platform;

TEST(SystemLogFields, MessageIsDataAndPercentSignsStayLiteral)
{
    const QList<QByteArray> fields =
        systemLogFields(QStringLiteral("com.morvane.QuavVigilex"), QStringLiteral("fleet"), SystemLogPriority::Error,
                        QStringLiteral("50% of %s, %n é\nsecond line"));
    // The message is stored as UTF-8 bytes with percent sequences and the newline kept inside one
    // field, and Error maps to priority 3.
    EXPECT_EQ(fields, (QList<QByteArray>{
                          QByteArray("MESSAGE=50% of %s, %n \xc3\xa9\nsecond line"),
                          QByteArray("PRIORITY=3"),
                          QByteArray("SYSLOG_IDENTIFIER=com.morvane.QuavVigilex"),
                          QByteArray("CATEGORY=fleet"),
                      }));
    // Info maps to 6, and an empty message still leaves PRIORITY at index 1.
    EXPECT_EQ(systemLogFields(QStringLiteral("a"), QStringLiteral("b"), SystemLogPriority::Info, QString())[1],
              QByteArray("PRIORITY=6"));
}
