#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace vigilex {

// The program's typed key-value store for settings: bool, integer, double, string, data, array and
// dictionary values, persisted as one JSON file written whole and atomically on every change (or, for values that
// change often, at the next write; see Write).
//
// Lookups see the persistent value, else the registration domain (defaults registered in memory at start,
// never written). contains() asks only the persistent domain. changed(key) fires on every real change,
// so views follow changes made elsewhere in the program.
//
// File form: a JSON object of key -> value; data values are {"$data": "<base64>"}.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // A store backed by `filePath`; loads it at once. An unreadable or undecodable file is moved aside.
    explicit UserDefaults(QString filePath, QObject *parent = nullptr);
    // Writes the values kept for later.
    ~UserDefaults() override;

    QString filePath() const { return m_path; }

    void registerDefaults(const QVariantMap &values);

    // The value in the persistent domain, else the registered one, else an invalid QVariant.
    QVariant object(const QString &key) const;
    // Whether the key is present in the persistent domain.
    bool contains(const QString &key) const { return m_values.contains(key); }

    // Typed reads in the manner of the platform defaults: bool/number/string conversions where natural.
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QStringList> stringArray(const QString &key) const;
    std::optional<QVariantList> arrayValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    // When a stored value reaches the file: at once, or later — at the next write of any value, at flush()
    // or when the store ends — for values that change often and may lose their latest change in a crash.
    enum class Write { now, later };

    // Stores a value; an invalid or null QVariant removes the key. Readers see it at once. Returns false when
    // the file could not be written (the value is kept in memory all the same, and the next write retries).
    bool set(const QString &key, const QVariant &value, Write write = Write::now);
    bool remove(const QString &key) { return set(key, QVariant()); }
    // Writes the values kept for later, if there are any. Returns false when the file could not be written.
    bool flush();
    // Whether some value is not in the file yet.
    bool hasUnwrittenValues() const { return m_unwritten; }

    QStringList keys() const { return m_values.keys(); }
    QString lastWriteError() const { return m_lastWriteError; }

Q_SIGNALS:
    void changed(const QString &key);

private:
    void load();
    bool save();

    QString m_path;
    QVariantMap m_values;
    QVariantMap m_registered;
    QString m_lastWriteError;
    bool m_unwritten = false;
};

} // namespace vigilex
