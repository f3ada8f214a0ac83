#pragma once

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vigilex {

// The part of RecordFile that does not depend on the record type.
class RecordFileBase
{
public:
    // What a read found: no file, a file that decodes, or a file that exists but cannot be read or decoded.
    enum class State { Missing, Sound, Damaged };

    const QString &path() const { return m_path; }
    QString fileName() const;

protected:
    // `keptText` is the log line of a damaged file that was moved aside: %1 its file name, %2 the kept
    // file's name, %3 the kept file's path.
    RecordFileBase(QString path, QString logCategory, QString keptText);

    // Moves the damaged file aside as "<name>.corrupt-<time>" and logs it; the kept path, or nothing (logged,
    // with `consequence` appended) when the move failed.
    std::optional<QString> moveDamagedAside(const QString &consequence) const;
    // Writes whole and atomically; a failure is logged.
    bool writeBytes(const QByteArray &bytes) const;

    QString m_path;
    QString m_category;
    QString m_keptText;
};

// One record kept in a file of its own: read leniently, written whole and atomically. The one rule for a
// file that exists but cannot be read or decoded: it is never written over. write() first moves it aside
// ("<name>.corrupt-<time>", logged) and writes nothing when that fails; read() leaves it as it is, and
// readForUpdate(), for a reader whose result will be written back (an editor), moves it aside at once.
template<typename T> class RecordFile : public RecordFileBase
{
public:
    using Decode = std::function<std::optional<T>(const QByteArray &)>;
    using Encode = std::function<QByteArray(const T &)>;

    static inline const QString defaultKeptText = QStringLiteral("%1 could not be read; kept as %2");

    struct Read
    {
        State state = State::Missing;
        // The record of a sound file.
        std::optional<T> value;
        // After readForUpdate of a damaged file: where it was kept (empty when it could not be moved).
        QString keptPath;
    };

    RecordFile(QString path, QString logCategory, Decode decode, Encode encode, QString keptText = defaultKeptText)
        : RecordFileBase(std::move(path), std::move(logCategory), std::move(keptText)), m_decode(std::move(decode)),
          m_encode(std::move(encode))
    {
    }

    // The record as the file holds it; changes nothing on disk.
    Read read() const
    {
        const FileReadResult file = readWholeFile(m_path);
        if (file.status == FileReadResult::Status::Missing) {
            return {};
        }
        if (file.status == FileReadResult::Status::Ok) {
            if (std::optional<T> value = m_decode(file.data)) {
                return {State::Sound, std::move(value), {}};
            }
        }
        return {State::Damaged, std::nullopt, {}};
    }

    // The record, or `fallback` for a missing or damaged file.
    T valueOr(T fallback) const
    {
        Read result = read();
        return result.value ? std::move(*result.value) : std::move(fallback);
    }

    // As read(), and a damaged file is moved aside at once (before what the reader saves can replace it).
    Read readForUpdate() const
    {
        Read result = read();
        if (result.state == State::Damaged) {
            result.keptPath = moveDamagedAside(QString()).value_or(QString());
        }
        return result;
    }

    // Writes the record whole and atomically, after moving a damaged file aside.
    bool write(const T &value) const
    {
        if (read().state == State::Damaged && !moveDamagedAside(QStringLiteral("; it was not written"))) {
            return false;
        }
        return writeBytes(m_encode(value));
    }

private:
    Decode m_decode;
    Encode m_encode;
};

} // namespace vigilex
