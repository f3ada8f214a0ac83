#pragma once

#include "console/base/PageModel.h"
#include "records/FleetDataRecords.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vigilex {

struct AgentContext;
class AppLock;

namespace view {
class ActionOwner;
}

// The payload half of the fleet management page: the fleet's payloads, the capture sheet's fields and the
// capture flow, which has the agent zip a folder of the shared area (PayloadCapture) and uploads the zip.
// Each time the page comes on screen the list is loaded once; a load still running when the page leaves
// is not applied. A capture runs on the console's action owner: when the page goes (or Cancel closed the
// sheet) the folder is still zipped and uploaded, and a failure is logged.
class PayloadCaptureModel : public view::PageModel
{
    Q_OBJECT
public:
    // While `lock` holds the console locked nothing is captured or uploaded (the list still loads).
    PayloadCaptureModel(const AgentContext &context, AppLock &lock, view::ActionOwner &actions,
                        QObject *parent = nullptr);

    // The apps a new capture closes and relaunches unless the administrator changes them: the maker's own
    // applications, this agent left out (it must not close itself while it applies a payload).
    static QStringList defaultRelaunchIds();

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
    // "Capture & Upload…": not while the console is locked.
    bool canCapture() const;
    // The capture button: not while the console is locked or a capture runs, with a blank name or a refused
    // folder.
    bool captureEnabled() const;

    // "Capture & Upload…": clears the outcome line and opens the sheet; "Cancel" closes it.
    void openCaptureSheet();
    void closeCaptureSheet();

    // Reloads the list. The later of two loads to finish decides.
    QCoro::Task<> loadPayloads();
    QCoro::Task<> captureAndUploadPayload();

protected:
    QCoro::Task<NextPass> pass(CancelToken token) override;

private:
    struct Capture
    {
        QString targetPath;
        QString name;
        std::optional<QString> notes;
        QStringList relaunchIds;
    };

    void finishCapture(const QString &status, bool isError);
    // Zips and uploads whether or not the model is still there; shows the outcome while it is.
    static QCoro::Task<> captureAndUpload(QPointer<view::ActionOwner> owner, const AgentContext *context,
                                          Capture capture, QPointer<PayloadCaptureModel> model);

    const AgentContext &m_context;
    AppLock &m_lock;
    view::ActionOwner &m_actions;
    std::vector<RemotePayload> m_payloads;
    std::optional<QString> m_loadError;
    bool m_showingCaptureSheet = false;
    QString m_captureName;
    QString m_captureNotes;
    QString m_captureFolder = QStringLiteral("/Users/Shared/Morvane");
    QStringList m_captureRelaunchIds = defaultRelaunchIds();
    bool m_captureBusy = false;
    std::optional<QString> m_captureStatus;
    bool m_captureStatusIsError = false;
};

} // namespace vigilex
