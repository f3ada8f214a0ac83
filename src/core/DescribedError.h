#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace vigilex {

// The base of the errors this program throws: one English description that callers show or log
// unchanged (it never carries a secret); what() is the same text as UTF-8.
class DescribedError : public std::exception
{
public:
    explicit DescribedError(QString description) : m_description(std::move(description)), m_utf8(m_description.toUtf8())
    {
    }

    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// The text of any error: a DescribedError's description, else what() read as UTF-8.
QString errorText(const std::exception &error);

} // namespace vigilex
