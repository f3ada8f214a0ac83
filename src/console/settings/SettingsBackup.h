#pragma once

#include "agent/settings/SettingsTransferService.h"
#include "console/settings/SettingsTexts.h"

#include <QByteArray>

#include <optional>

namespace vigilex {

class AppLock;

// The exported bytes waiting for the file they are saved to.
struct SettingsTransferDocument
{
    QByteArray data;
};

// The Backup section's two directions, without a screen: each step gives the status line to show. The policy
// library is guarded as the Policy Manager guards it: while the console or the policies are locked an
// import leaves the policies as they are and its status line says so.
class SettingsBackup
{
public:
    SettingsBackup(SettingsTransferService::Services services, const AppLock &lock);

    // Whether an import now leaves the policies out.
    bool policiesLocked() const;

    // Builds the export. On failure returns the status to show and keeps no document.
    std::optional<settings::TransferStatus> prepareExport();
    const std::optional<SettingsTransferDocument> &document() const { return m_document; }
    // Saves the prepared document to the chosen file (owner-only).
    settings::TransferStatus saveExport(const QString &path);
    // Reads, decodes and applies the chosen file; nothing of the file is applied when any step fails.
    settings::TransferStatus importFile(const QString &path);

private:
    SettingsTransferService::Services m_services;
    const AppLock &m_lock;
    std::optional<SettingsTransferDocument> m_document;
};

namespace settings {
inline const QString importTitle = QStringLiteral("Import Settings?");
// The import's confirmation; with the policies locked it says they stay as they are.
QString importMessage(bool policiesLocked = false);
inline const QString chooseFileButton = QStringLiteral("Choose File…");
inline const QString cancelButton = QStringLiteral("Cancel");
QString backupNote();
} // namespace settings

} // namespace vigilex
