/*
 * Keeps the manager's state in a CredentialStorage as JSON blobs under keyPrefix keys, decoding
 * each key on its own so that one bad blob leaves only its own member at its default. Lists are
 * all-or-nothing: any malformed element drops the whole stored list. The same file runs the
 * one-shot rescan timer, using a generation counter so that a stale timer callback does not
 * reschedule. It also works out the user's folders from the sandbox home path, the XDG user-dirs
 * file and environment overrides.
 */
#include "credentials/CredentialManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <cstdio>
#include <stdexcept>

namespace morvane {

namespace {

// Each name is appended to keyPrefix. Sets and schedules are stored as JSON arrays, timestamps and
// selections as JSON objects, and the selected pipeline as a plain string.
const QString kCredentialSetsKey = QStringLiteral("credentialSets");
const QString kSchedulesKey = QStringLiteral("schedules");
const QString kImportTimestampsKey = QStringLiteral("importTimestamps");
const QString kPipelineSelectionsKey = QStringLiteral("pipelineSelections");
const QString kSelectedPipelineKey = QStringLiteral("selectedPipeline");

// The interval is an hour once sets are known and 30 seconds while there are none.
constexpr std::chrono::seconds kRescanWithSets{3600};
constexpr std::chrono::seconds kRescanWithoutSets{30};

std::optional<QJsonDocument> decodeDocument(const std::optional<QByteArray> &data)
{
    if (!data) {
        return std::nullopt;
    }
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    // Any parse error gives nothing, and the callers then check the document's shape.
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document;
}

template<typename Record> std::optional<QList<Record>> decodeList(const std::optional<QByteArray> &data)
{
    const std::optional<QJsonDocument> document = decodeDocument(data);
    // All or nothing: one non-object element, or one record whose fromJson throws
    // CredentialDecodingError, drops the whole list.
    if (!document || !document->isArray()) {
        return std::nullopt;
    }
    QList<Record> records;
    try {
        for (const QJsonValue &value : document->array()) {
            if (!value.isObject()) {
                return std::nullopt;
            }
            records.append(Record::fromJson(value.toObject()));
        }
    } catch (const CredentialDecodingError &) {
        return std::nullopt;
    }
    return records;
}

// A JSON object whose every value passes `isValue`, as a map; nothing when any value does not.
template<typename Value, typename Convert>
std::optional<QMap<QString, Value>> decodeMap(const std::optional<QByteArray> &data,
                                              bool (QJsonValue::*isValue)() const, Convert convert)
{
    const std::optional<QJsonDocument> document = decodeDocument(data);
    if (!document || !document->isObject()) {
        return std::nullopt;
    }
    QMap<QString, Value> map;
    const QJsonObject object = document->object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        // isValue is a member check such as &QJsonValue::isDouble. A single value failing it, such
        // as {"a": 1, "b": "x"} checked for doubles, drops the whole map.
        if (!(value.*isValue)()) {
            return std::nullopt;
        }
        map.insert(it.key(), convert(value));
    }
    return map;
}

// A map as a JSON object.
template<typename Value> QByteArray encodeMap(const QMap<QString, Value> &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Value must convert implicitly to QJsonValue, as double and QString do for the two maps
        // stored here.
        object.insert(it.key(), it.value());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

template<typename Record> QByteArray encodeList(const QList<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records) {
        array.append(record.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The value of XDG_<NAME>_DIR in user-dirs.dirs, with $HOME expanded; nothing when not set there.
std::optional<QString> xdgUserDir(const QString &name, const QString &home)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        // An empty or unset XDG_CONFIG_HOME falls back to <home>/.config, with home being the
        // caller's real home.
        config = home + QStringLiteral("/.config");
    }
    QFile file(config + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    // XDG_DESKTOP_DIR="$HOME/Desktop" gives the captures DESKTOP and $HOME/Desktop. Backslash
    // escapes are allowed inside the quotes.
    static const QRegularExpression line(QStringLiteral(R"re(^\s*XDG_([A-Z]+)_DIR\s*=\s*"((?:[^"\\]|\\.)*)"\s*$)re"));
    std::optional<QString> result;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch() || match.captured(1) != name) {
            continue;
        }
        QString value;
        const QString raw = match.captured(2);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // Each backslash is dropped and the character after it is kept as is. A lone trailing
            // backslash is kept.
            if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
                ++i;
            }
            value.append(raw[i]);
        }
        if (value == QStringLiteral("$HOME") || value.startsWith(QStringLiteral("$HOME/"))) {
            // mid(5) drops "$HOME": "$HOME/Work" becomes <home>/Work. A value such as "$HOMEDIR/x"
            // does not match here and, being relative, is skipped.
            value = home + value.mid(5);
        } else if (!value.startsWith(QLatin1Char('/'))) {
            continue; // relative paths are not allowed by the format
        }
        // There is no break, so the last valid matching line wins.
        result = QDir::cleanPath(value);
    }
    return result;
}

QString folderFromEnv(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset. cleanPath strips trailing slashes and "..".
    return value.isEmpty() ? fallback : QDir::cleanPath(value);
}

} // namespace

// --- Creation and state ---------------------------------------------------------------------------------

CredentialManager::CredentialManager(std::shared_ptr<CredentialStorage> storage, Clock &clock, QObject *parent)
    : QObject(parent), m_storage(std::move(storage)), m_clock(clock), m_additionalScanLocations(defaultScanLocations())
{
    if (!m_storage) {
        // This throws before anything is loaded, so a null storage never reaches loadStoredValues.
        throw std::invalid_argument("CredentialManager needs a storage");
    }
    loadStoredValues();
}

CredentialManager::~CredentialManager() = default;

void CredentialManager::loadStoredValues()
{
    // Each value is loaded independently. Schedules and the pipeline go through their setters,
    // which re-store the value and emit the signal, while sets and maps are assigned directly.
    if (auto timestamps = decodeMap<double>(storage()->data(keyPrefix + kImportTimestampsKey), &QJsonValue::isDouble,
                                            [](const QJsonValue &value) { return value.toDouble(); })) {
        m_importTimestamps = std::move(*timestamps);
    }
    if (auto sets = decodeList<CredentialSet>(storage()->data(keyPrefix + kCredentialSetsKey))) {
        m_currentSets = std::move(*sets);
    }
    if (auto schedules = decodeList<CredentialSchedule>(storage()->data(keyPrefix + kSchedulesKey))) {
        setSchedules(std::move(*schedules));
    }
    if (auto selections = decodeMap<QString>(storage()->data(keyPrefix + kPipelineSelectionsKey), &QJsonValue::isString,
                                             [](const QJsonValue &value) { return value.toString(); })) {
        m_pipelineSelections = std::move(*selections);
    }
    if (const std::optional<QString> pipeline = storage()->string(keyPrefix + kSelectedPipelineKey)) {
        setSelectedPipeline(*pipeline);
    }
}

void CredentialManager::setCurrentSets(QList<CredentialSet> sets)
{
    m_currentSets = std::move(sets);
    // The list is not stored here; saveCredentialSets must be called to persist it.
    Q_EMIT currentSetsChanged();
}

void CredentialManager::setSchedules(QList<CredentialSchedule> schedules)
{
    m_schedules = std::move(schedules);
    // Storing before emitting means listeners that read the storage see the new list.
    saveSchedules();
    Q_EMIT schedulesChanged();
}

void CredentialManager::setSelectedPipeline(const QString &pipeline)
{
    m_selectedPipeline = pipeline;
    saveSelectedPipeline();
    Q_EMIT selectedPipelineChanged();
}

// --- Persistence ---------------------------------------------------------------------------------------

void CredentialManager::saveCredentialSets()
{
    storage()->setData(keyPrefix + kCredentialSetsKey, encodeList(m_currentSets));
}

void CredentialManager::saveSchedules()
{
    storage()->setData(keyPrefix + kSchedulesKey, encodeList(m_schedules));
}

void CredentialManager::saveImportTimestamps()
{
    storage()->setData(keyPrefix + kImportTimestampsKey, encodeMap(m_importTimestamps));
}

void CredentialManager::savePipelineSelections()
{
    storage()->setData(keyPrefix + kPipelineSelectionsKey, encodeMap(m_pipelineSelections));
}

void CredentialManager::saveSelectedPipeline()
{
    storage()->setString(keyPrefix + kSelectedPipelineKey, m_selectedPipeline);
}

QList<CredentialSet> CredentialManager::storedCredentialSets(const CredentialStorage &storage)
{
    // For other components: an absent or undecodable value gives an empty list.
    return decodeList<CredentialSet>(storage.data(keyPrefix + kCredentialSetsKey)).value_or(QList<CredentialSet>());
}

QList<CredentialSchedule> CredentialManager::storedSchedules(const CredentialStorage &storage)
{
    return decodeList<CredentialSchedule>(storage.data(keyPrefix + kSchedulesKey))
        .value_or(QList<CredentialSchedule>());
}

// --- Sinks ---------------------------------------------------------------------------------------------

void CredentialManager::log(const QString &message) const
{
    const QString level = QStringLiteral("info");
    if (m_logger) {
        m_logger(level, message);
        return;
    }
    // With no logger set, this writes "[INFO] message" to stdout and flushes each line.
    const QByteArray line = QStringLiteral("[%1] %2\n").arg(level.toUpper(), message).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void CredentialManager::audit(const QString &event, const QString &message) const
{
    if (m_auditLogger) {
        // With no audit sink set, events are dropped.
        m_auditLogger(event, message);
    }
}

// --- Rescan timer --------------------------------------------------------------------------------------

void CredentialManager::startScanner()
{
    // Stopping first keeps an old timer from firing alongside the new one. Scanning before
    // scheduling lets the delay reflect the freshly imported sets.
    stopScanner();
    scan(false);
    scheduleNextScan();
    log(QStringLiteral("Credential scanner started"));
}

void CredentialManager::stopScanner()
{
    // Bumping the generation marks any running callback as stale. Resetting the handle cancels a
    // pending call.
    ++m_timerGeneration;
    m_timer.reset();
}

void CredentialManager::scheduleNextScan()
{
    stopScanner();
    // Example: the callback captured generation 5 and then scans. If a sink calls stopScanner
    // during the scan, the generation becomes 6 and nothing is rescheduled; otherwise
    // scheduleNextScan bumps it to 6 and captures 6.
    const std::chrono::milliseconds delay = m_currentSets.isEmpty() ? kRescanWithoutSets : kRescanWithSets;
    const quint64 generation = m_timerGeneration;
    // The QPointer is checked both before and after scan, since the manager may be destroyed while
    // scan runs.
    QPointer<CredentialManager> self(this);
    m_timer = m_clock.callAfter(delay, [self, generation] {
        if (!self) {
            return;
        }
        self->scan(false);
        // Unless the scanner was stopped or restarted meanwhile (a sink may do so).
        if (self && self->m_timerGeneration == generation) {
            self->scheduleNextScan();
        }
    });
}

// --- Folders -------------------------------------------------------------------------------------------

QString CredentialManager::realHomeDirectory()
{
    return realHomeDirectory(QDir::homePath());
}

QString CredentialManager::realHomeDirectory(const QString &homeDirectory)
{
    // Paths without the container segment are returned untouched.
    if (!homeDirectory.contains(QStringLiteral("/Library/Containers/"))) {
        return homeDirectory;
    }
    static const QRegularExpression pattern(QStringLiteral("/Users/([^/]+)/Library/Containers/"));
    const QRegularExpressionMatch match = pattern.match(homeDirectory);
    // A container path not under /Users/<name> is returned unchanged.
    // "/Users/x/Library/Containers/app/Data" gives "/Users/x".
    if (!pattern.isValid() || !match.hasMatch()) {
        return homeDirectory;
    }
    return QStringLiteral("/Users/") + match.captured(1);
}

QUrl CredentialManager::defaultDesktopURL()
{
    const QString home = realHomeDirectory();
    // The XDG setting is read relative to the real home, not the sandbox one.
    return QUrl::fromLocalFile(xdgUserDir(QStringLiteral("DESKTOP"), home).value_or(home + QStringLiteral("/Desktop")));
}

QUrl CredentialManager::defaultDocumentsURL()
{
    const QString home = realHomeDirectory();
    return QUrl::fromLocalFile(
        xdgUserDir(QStringLiteral("DOCUMENTS"), home).value_or(home + QStringLiteral("/Documents")));
}

QList<CredentialScanLocation> CredentialManager::defaultScanLocations()
{
    const QString documents = defaultDocumentsURL().toLocalFile();
    // Only the shared folder is scanned recursively.
    return {
        {QUrl::fromLocalFile(documents), false},
        {QUrl::fromLocalFile(documents + QStringLiteral("/Credentials")), false},
        {QUrl::fromLocalFile(sharedCredentialsFolder()), true},
    };
}

QString CredentialManager::sharedCredentialsFolder()
{
    // Example: with VIGILEX_SHARED_DIR=/srv/share and the second variable unset, the result is
    // /srv/share/Morvane.
    const QString shared = folderFromEnv("VIGILEX_SHARED_DIR", QStringLiteral("/Users/Shared"));
    return folderFromEnv("VIGILEX_MORVANE_SHARED_DIR", shared + QStringLiteral("/Morvane"));
}

} // namespace morvane
