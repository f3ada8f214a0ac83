#pragma once

#include "records/FleetDataRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>
#include <vector>

namespace vigilex {

struct AgentContext;

// The payload half of the fleet management page: the fleet's payloads, the capture sheet's fields and the
// capture flow, which zips a folder of the shared area on a worker into the private temporary folder and
// uploads it.
class PayloadCaptureModel : public QObject
{
    Q_OBJECT
public:
    explicit PayloadCaptureModel(const AgentContext &context, QObject *parent = nullptr);

    const std::vector<RemotePayload> &payloads() const { return m_payloads; }
    // The reason the last list load failed (shown instead of the empty-list text), none after a success.
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool showingCaptureSheet() const { return m_showingCaptureSheet; }
    const QString &captureName() const { return m_captureName; }
    const QString &captureNotes() const { return m_captureNotes; }
    const QString &captureFolder() const { return m_captureFolder; }
    const QStringList &captureRelaunchIds() const { return m_captureRelaunchIds; }
    bool captureBusy() const { return m_captureBusy; }
    const std::optional<QString> &captureStatus() const { return m_captureStatus; }
    bool captureStatusIsError() const { return m_captureStatusIsError; }

    void setCaptureName(const QString &text);
    void setCaptureNotes(const QString &text);
    void setCaptureFolder(const QString &text);
    // Adds the identifier at the end of the list, or removes it when it is listed.
    void toggleRelaunchId(const QString &bundleId);
    // The apps to relaunch as the picker chose them: blanks and repeats left out, the order kept.
    void setCaptureRelaunchIds(const QStringList &bundleIds);

    // The folder check's refusal for the folder as typed, none when it passes.
    std::optional<QString> folderWarning() const;
    // The capture button: not while a capture runs, with a blank name or a refused folder.
    bool captureEnabled() const;

    // "Capture & Upload…": clears the outcome line and opens the sheet; "Cancel" closes it.
    void openCaptureSheet();
    void closeCaptureSheet();

    // Reloads the list. The later of two loads to finish decides.
    QCoro::Task<> loadPayloads();
    // A load still running is not applied when it ends (the page left the screen).
    void abandonLoads() { ++m_loadGeneration; }
    QCoro::Task<> captureAndUploadPayload();

    // Where a target path (server form) lies on this machine when it may be captured: a folder whose real
    // path lies inside the payload area and which is itself no link; else the outcome text. Blocks.
    static std::variant<QString, QString> localCaptureFolder(const QString &targetPath, const QString &sharedArea);

Q_SIGNALS:
    void changed();

private:
    void finishCapture(const QString &status, bool isError);

    const AgentContext &m_context;
    std::vector<RemotePayload> m_payloads;
    std::optional<QString> m_loadError;
    quint64 m_loadGeneration = 0;
    bool m_showingCaptureSheet = false;
    QString m_captureName;
    QString m_captureNotes;
    QString m_captureFolder = QStringLiteral("/Users/Shared/Morvane");
    QStringList m_captureRelaunchIds;
    bool m_captureBusy = false;
    std::optional<QString> m_captureStatus;
    bool m_captureStatusIsError = false;
};

} // namespace vigilex
