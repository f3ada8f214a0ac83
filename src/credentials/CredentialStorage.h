#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace morvane {

// Where the package keeps its values: a small key-value store with data values (JSON documents) and
// plain text values. The embedding application builds one (over its own settings store, or a
// JsonFileCredentialStorage at defaultFilePath()) and hands it to every manager and reader.
class CredentialStorage
{
public:
    virtual ~CredentialStorage() = default;

    virtual std::optional<QByteArray> data(const QString &key) const = 0;
    // Returns false when the value could not be stored.
    virtual bool setData(const QString &key, const QByteArray &value) = 0;
    virtual std::optional<QString> string(const QString &key) const = 0;
    virtual bool setString(const QString &key, const QString &value) = 0;
    virtual bool remove(const QString &key) = 0;

    // The package's own file for an application without a settings store of its own:
    // $XDG_CONFIG_HOME/Morvane/credentials.json (~/.config when unset).
    static QString defaultFilePath();
};

// One JSON object in one file: text values as strings, data values as {"$data": "<base64>"}.
// Every read reads the file, every write rewrites it whole and atomically, so instances over the
// same file always agree. A file that exists but does not decode is moved aside before a write.
class JsonFileCredentialStorage final : public CredentialStorage
{
public:
    explicit JsonFileCredentialStorage(QString filePath);

    QString filePath() const { return m_path; }

    std::optional<QByteArray> data(const QString &key) const override;
    bool setData(const QString &key, const QByteArray &value) override;
    std::optional<QString> string(const QString &key) const override;
    bool setString(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    QString m_path;
};

// In memory only; for previews and tests.
class MemoryCredentialStorage final : public CredentialStorage
{
public:
    std::optional<QByteArray> data(const QString &key) const override;
    bool setData(const QString &key, const QByteArray &value) override;
    std::optional<QString> string(const QString &key) const override;
    bool setString(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    struct Value
    {
        bool isData = false;
        QByteArray data;
        QString text;
    };
    std::map<QString, Value> m_values;
};

} // namespace morvane
