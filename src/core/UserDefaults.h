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
// dictionary values, persisted as one JSON file written whole and atomically on every change.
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

    // Stores a value; an invalid or null QVariant removes the key. Returns false when the file could not be
    // written (the value is kept in memory all the same, and the next write retries).
    bool set(const QString &key, const QVariant &value);
    bool remove(const QString &key) { return set(key, QVariant()); }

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
};

} // namespace vigilex
