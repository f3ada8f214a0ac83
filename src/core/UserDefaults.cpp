/*
 * Keeps the settings as a QVariantMap in memory, read once from a JSON file when the store is
 * built and written back whole through writeFileAtomically. toJson and fromJson convert between
 * QVariant trees and JSON, wrapping byte arrays as single-key "$data" objects holding base64.
 * Reads look in the stored values first and then in the registered defaults, and the typed getters
 * coerce what they find. set changes the map and then either saves at once or only sets
 * m_unwritten, which flush() and the destructor act on later.
 */
#include "core/UserDefaults.h"

#include "core/AppLog.h"
#include "platform/AtomicFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vigilex {

namespace {

// fromJson treats an object as data only when this is its one key and the value is a string, so a
// stored map that has "$data" plus other keys comes back as a map.
const QString kDataTag = QStringLiteral("$data");

QJsonValue toJson(const QVariant &value)
{
    // QJsonValue has no integer kinds narrower than qint64, so all four integer types are widened
    // to qint64 and Float is widened to double.
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList:
    // A QStringList is taken through toList() so that each element goes through the same recursion
    // as a plain variant list.
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &item : value.toList()) {
            array.append(toJson(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            object.insert(it.key(), toJson(it.value()));
        }
        return object;
    }
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant fromJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // {"$data": "AAE="} comes back as the bytes 00 01, while {"$data": 5} or {"$data": "x",
        // "k": 1} stay maps.
        if (object.size() == 1 && object.contains(kDataTag) && object.value(kDataTag).isString()) {
            return QByteArray::fromBase64(object.value(kDataTag).toString().toLatin1());
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            map.insert(it.key(), fromJson(it.value()));
        }
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : value.toArray()) {
            list.append(fromJson(item));
        }
        return list;
    }
    return value.toVariant();
}

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject *parent) : QObject(parent), m_path(std::move(filePath))
{
    // The constructor loads synchronously. A missing or rejected file leaves the store empty.
    load();
}

UserDefaults::~UserDefaults()
{
    // If this final write fails, save() only logs the failure.
    flush();
}

bool UserDefaults::flush()
{
    // With nothing pending this returns true without touching the file.
    return !m_unwritten || save();
}

void UserDefaults::load()
{
    const FileReadResult read = readWholeFile(m_path);
    // A missing file counts as a first start, not a fault, so nothing is moved aside or logged.
    if (read.status == FileReadResult::Status::Missing) {
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(read.data, &parseError);
    // A file that parses but whose top level is an array or a scalar is rejected the same way.
    // Moving it aside keeps the bad copy before a later save writes a new file at m_path.
    if (read.status == FileReadResult::Status::Unreadable || parseError.error != QJsonParseError::NoError ||
        !document.isObject()) {
        const QString aside = moveAsideCorruptFile(m_path);
        logError(aside.isEmpty()
                     ? QStringLiteral("Settings file %1 could not be read, nor moved aside").arg(m_path)
                     : QStringLiteral("Settings file %1 could not be read; moved aside to %2").arg(m_path, aside),
                 QStringLiteral("settings"));
        return;
    }
    // If the whole object is a lone "$data" string, fromJson yields a QByteArray and toMap() gives
    // an empty map.
    m_values = fromJson(document.object()).toMap();
}

bool UserDefaults::save()
{
    // Every save serializes the entire map, so values set with Write::later reach the file along
    // with this one.
    const QByteArray bytes = QJsonDocument(toJson(m_values).toObject()).toJson(QJsonDocument::Indented);
    QString error;
    if (!writeFileAtomically(m_path, bytes, &error)) {
        m_lastWriteError = error;
        // The flag stays set, so the next set() that writes now, or the next flush(), retries.
        m_unwritten = true;
        logError(QStringLiteral("Settings file %1 could not be written: %2").arg(m_path, error),
                 QStringLiteral("settings"));
        return false;
    }
    m_lastWriteError.clear();
    // Clearing the flag here covers every earlier Write::later value too, since they were all in
    // the bytes just written.
    m_unwritten = false;
    return true;
}

void UserDefaults::registerDefaults(const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A later registration of the same key replaces the earlier one. Registered values never
        // go into the file.
        m_registered.insert(it.key(), it.value());
    }
}

QVariant UserDefaults::object(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it != m_values.constEnd()) {
        return *it;
    }
    // QVariantMap::value gives an invalid QVariant for a key that is absent from both domains.
    return m_registered.value(key);
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant value = object(key);
    // Float and list types fall to false. Strings: " YES " gives true, "2" gives true, "0" and
    // "no" give false, and "1.5" gives false because toLongLong fails on it and yields 0.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("yes") || text == QLatin1String("true") || text.toLongLong() != 0;
    }
    default:
        return false;
    }
}

qint64 UserDefaults::integerValue(const QString &key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    // Doubles truncate toward zero: 2.9 gives 2 and -2.9 gives -2.
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Out-of-range and non-finite numbers read as 0 rather than overflowing.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) {
            return 0;
        }
        return static_cast<qint64>(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        // " 42 " gives 42, while "4.2" or "abc" give 0 because the parse fails.
        return ok ? n : 0;
    }
    default:
        // Integer types pass through, and an absent key (an invalid QVariant) gives 0.
        return value.toLongLong();
    }
}

double UserDefaults::doubleValue(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? 1.0 : 0.0;
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? d : 0.0;
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant value = object(key);
    // Only QString, Int, LongLong and Double are accepted. Bool, unsigned types and Float give
    // nothing.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const QVariant value = object(key);
    // Only a real QByteArray counts, as produced by set() or by loading a "$data" object. Base64
    // text stored as a string is not decoded.
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

std::optional<QStringList> UserDefaults::stringArray(const QString &key) const
{
    const QVariant value = object(key);
    // Both type ids are accepted: set() stores a QStringList as a QVariantList, and registered
    // defaults may still hold a QStringList.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    QStringList result;
    for (const QVariant &item : value.toList()) {
        // One non-string element rejects the whole list, so ["a", 1] gives nothing rather than
        // ["a"].
        if (item.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        result.append(item.toString());
    }
    return result;
}

std::optional<QVariantList> UserDefaults::arrayValue(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    return value.toList();
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value.toMap();
}

bool UserDefaults::set(const QString &key, const QVariant &value, Write write)
{
    const bool removing = !value.isValid() || value.isNull();
    if (removing) {
        // Removing an absent key returns true with no write and no signal.
        if (!m_values.contains(key)) {
            return true;
        }
        m_values.remove(key);
    } else {
        auto it = m_values.find(key);
        // Equal value and equal type is a no-op. The type check makes an Int 1 replacing a Double
        // 1.0 count as a change that is written and signalled.
        if (it != m_values.end() && *it == value && it->typeId() == value.typeId()) {
            return true;
        }
        // Storing a QStringList as a QVariantList matches what loading the file gives back, so
        // later equality checks see the same type either way.
        m_values.insert(key, value.typeId() == QMetaType::QStringList ? QVariant(value.toList()) : value);
    }
    bool written = true;
    // Write::later only marks the value as pending. It reaches the file at the next immediate
    // write, flush(), or destruction.
    if (write == Write::later) {
        m_unwritten = true;
    } else {
        written = save();
    }
    // The signal fires even when the save failed, because readers already see the new value in
    // memory.
    Q_EMIT changed(key);
    return written;
}

} // namespace vigilex
