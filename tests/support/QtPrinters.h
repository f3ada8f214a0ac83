/*
 * googletest PrintTo overloads so that failed assertions show Qt strings and bytes quoted, and
 * times in ISO form with milliseconds.
 */
#pragma once

// Readable Qt values in test failure messages.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QDateTime &time, std::ostream *os)
{
    *os << (time.isValid() ? time.toString(Qt::ISODateWithMs).toStdString() : std::string("(invalid time)"));
}
