/*
 * Provides two key-value stores behind CredentialStorage: one backed by a single JSON file and one
 * backed by an in-memory map. The file store rereads the file on every query. Every write goes
 * through modify, which reads the current object, applies one change and writes the whole object
 * back through QSaveFile. Data values are wrapped as {"$data": base64} objects so that string()
 * and data() can tell the two kinds apart; the memory store keeps the same separation with an
 * isData flag.
 */
#include "credentials/CredentialStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace morvane {

namespace {

const QString kDataKey = QStringLiteral("$data");

// Missing means there is no file at all. Corrupt covers a file that cannot be opened, does not
// parse, or whose top level is not an object.
enum class FileState { Missing, Readable, Corrupt };

struct FileContents
{
    FileState state = FileState::Missing;
    QJsonObject object;
};

FileContents readObject(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return {FileState::Corrupt, {}};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {FileState::Corrupt, {}};
    }
    return {FileState::Readable, document.object()};
}

bool writeObject(const QString &path, const QJsonObject &object)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Limits the credentials file to the owner's read and write bits.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // A short write cancels the temporary file and leaves the previous file untouched; only commit
    // replaces it.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Changes one key of the file. A file that exists but cannot be read is moved aside first, so that
// its contents are not silently overwritten.
template<typename Change> bool modify(const QString &path, Change change)
{
    FileContents contents = readObject(path);
    if (contents.state == FileState::Corrupt) {
        // The aside name appends a UTC time stamp in yyyyMMdd-HHmmss form to the path. If the
        // rename fails, nothing is written and the call returns false.
        const QString aside = path + QStringLiteral(".corrupt-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(path, aside)) {
            return false;
        }
        // After the bad file is moved aside, the change starts from an empty object, so none of
        // the old file's other keys carry over.
        contents.object = {};
    }
    change(contents.object);
    return writeObject(path, contents.object);
}

} // namespace

QString CredentialStorage::defaultFilePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    // cleanPath folds doubled separators; for example, XDG_CONFIG_HOME "/x/" gives
    // "/x/Morvane/credentials.json".
    return QDir::cleanPath(config + QStringLiteral("/Morvane/credentials.json"));
}

// --- JsonFileCredentialStorage ------------------------------------------------------------------------

JsonFileCredentialStorage::JsonFileCredentialStorage(QString filePath) : m_path(std::move(filePath)) {}

std::optional<QByteArray> JsonFileCredentialStorage::data(const QString &key) const
{
    // A missing or corrupt file yields an empty object, so every lookup then ends in nullopt
    // rather than an error.
    const QJsonValue value = readObject(m_path).object.value(key);
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonValue encoded = value.toObject().value(kDataKey);
    if (!encoded.isString()) {
        return std::nullopt;
    }
    // Decoding is strict: a character outside the base64 alphabet gives nullopt instead of partial
    // bytes.
    auto decoded =
        QByteArray::fromBase64Encoding(encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

bool JsonFileCredentialStorage::setData(const QString &key, const QByteArray &value)
{
    return modify(m_path, [&](QJsonObject &object) {
        object.insert(key, QJsonObject{{kDataKey, QString::fromLatin1(value.toBase64())}});
    });
}

std::optional<QString> JsonFileCredentialStorage::string(const QString &key) const
{
    const QJsonValue value = readObject(m_path).object.value(key);
    // A key written by setData holds an object, so it is not returned as a string.
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

bool JsonFileCredentialStorage::setString(const QString &key, const QString &value)
{
    return modify(m_path, [&](QJsonObject &object) { object.insert(key, value); });
}

bool JsonFileCredentialStorage::remove(const QString &key)
{
    // Removing from a file that does not exist succeeds without creating one. An existing corrupt
    // file is still moved aside.
    if (readObject(m_path).state == FileState::Missing) {
        return true;
    }
    return modify(m_path, [&](QJsonObject &object) { object.remove(key); });
}

// --- MemoryCredentialStorage ------------------------------------------------------------------------

std::optional<QByteArray> MemoryCredentialStorage::data(const QString &key) const
{
    const auto it = m_values.find(key);
    // Mirrors the file store: a key set by setString is not returned as data, and a key set by
    // setData is not returned as a string.
    if (it == m_values.end() || !it->second.isData) {
        return std::nullopt;
    }
    return it->second.data;
}

bool MemoryCredentialStorage::setData(const QString &key, const QByteArray &value)
{
    m_values[key] = Value{true, value, {}};
    return true;
}

std::optional<QString> MemoryCredentialStorage::string(const QString &key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->second.isData) {
        return std::nullopt;
    }
    return it->second.text;
}

bool MemoryCredentialStorage::setString(const QString &key, const QString &value)
{
    m_values[key] = Value{false, {}, value};
    return true;
}

bool MemoryCredentialStorage::remove(const QString &key)
{
    m_values.erase(key);
    return true;
}

} // namespace morvane
