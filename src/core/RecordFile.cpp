#include "core/RecordFile.h"

#include "core/AppLog.h"

#include <QFileInfo>

namespace vigilex {

namespace {

// `text` with each "%1", "%2" and "%3" replaced by the value of that number; every marker may be absent.
QString fillMarkers(const QString &text, const QString (&values)[3])
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1') &&
            text[i + 1] <= QLatin1Char('3')) {
            out += values[text[i + 1].unicode() - '1'];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

RecordFileBase::RecordFileBase(QString path, QString logCategory, QString keptText)
    : m_path(std::move(path)), m_category(std::move(logCategory)), m_keptText(std::move(keptText))
{
}

QString RecordFileBase::fileName() const
{
    return QFileInfo(m_path).fileName();
}

std::optional<QString> RecordFileBase::moveDamagedAside(const QString &consequence) const
{
    // Only a file is kept aside. Something else in the way (a folder) is left where it is: an empty kept path,
    // and the write that follows fails there.
    if (!QFileInfo(m_path).isFile()) {
        return QString();
    }
    const QString kept = moveAsideCorruptFile(m_path);
    if (kept.isEmpty()) {
        logError(QStringLiteral("%1 could not be read and could not be moved aside").arg(fileName()) + consequence,
                 m_category);
        return std::nullopt;
    }
    logError(fillMarkers(m_keptText, {fileName(), QFileInfo(kept).fileName(), kept}), m_category);
    return kept;
}

bool RecordFileBase::writeBytes(const QByteArray &bytes) const
{
    QString error;
    if (!writeFileAtomically(m_path, bytes, &error)) {
        logError(QStringLiteral("Could not write %1: %2").arg(fileName(), error), m_category);
        return false;
    }
    return true;
}

} // namespace vigilex
