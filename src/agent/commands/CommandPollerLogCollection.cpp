// CommandPoller, part of it: "collect_logs", the last five minutes of the system log, for one app or the
// whole machine, uploaded to the fleet server.

#include "agent/BlockingWork.h"
#include "agent/LogCategories.h"
#include "agent/commands/CommandPoller.h"
#include "agent/commands/CommandPollerSupport.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"
#include "platform/RecentLogs.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace vigilex {

using namespace commands;

namespace {

// Letters, digits, ".", "_" and "-", at least one; the whole text (a line break at the end included).
bool isLoggableBundleId(const QString &bundleId)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9._\\-]+")));
    return form.match(bundleId).hasMatch();
}

} // namespace

QString CommandPoller::logText(const QByteArray &output)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(output);
    if (decoder.hasError()) {
        return {};
    }
    if (text.size() > kMaxLogCharacters) {
        text = text.right(kMaxLogCharacters);
        // Never begin with half of a character.
        if (text.front().isLowSurrogate()) {
            text.remove(0, 1);
        }
    }
    return text;
}

QString CommandPoller::readLogs(RecentLogReader *reader, const std::optional<QString> &bundleId)
{
    const QString failed = QStringLiteral("Failed to collect logs: ");
    if (!reader) {
        return failed + QStringLiteral("no system log on this machine");
    }
    std::optional<QString> identifier;
    QString executablePart;
    if (bundleId) {
        QString plain = *bundleId;
        plain.remove(QLatin1Char('\''));
        executablePart = plain.mid(plain.lastIndexOf(QLatin1Char('.')) + 1);
        identifier = plain;
    }
    const RecentLogsOutput result = reader->readRecentLogs(identifier, executablePart);
    if (result.startError) {
        return failed + *result.startError;
    }
    if (result.timedOut) {
        logError(QStringLiteral("Log collection stopped at its time limit; the output until then is used"),
                 logcat::fleet);
    }
    return logText(result.output);
}

QCoro::Task<CommandResult> CommandPoller::collectLogs(Params params)
{
    std::optional<QString> bundleId;
    if (params.contains(kBundleId)) {
        bundleId = params.value(kBundleId);
    }
    if (bundleId && !isLoggableBundleId(*bundleId)) {
        co_return CommandResult{false, QStringLiteral("Invalid bundle_id")};
    }
    // Taken before the waits: the poller may be gone after them.
    FleetAPIClient *fleet = m_context.fleet;
    const QString machine = serial();
    RecentLogReader *reader = m_context.platform.logs;
    auto read = runBlocking([reader, bundleId] { return readLogs(reader, bundleId); });
    const QString text = co_await std::move(read);
    if (text.isEmpty()) {
        co_return CommandResult{true, QStringLiteral("No logs found")};
    }
    try {
        co_await fleet->submitLogs(machine, bundleId.value_or(QStringLiteral("system")), text);
    } catch (const std::exception &error) {
        logError(QStringLiteral("Log submission failed: ") + errorText(error), logcat::fleet);
    }
    co_return CommandResult{true, QStringLiteral("Collected %1 bytes of logs").arg(text.toUtf8().size())};
}

} // namespace vigilex
