#pragma once

#include "agent/settings/SettingsTransferService.h"
#include "console/settings/SettingsTexts.h"

#include <QByteArray>

#include <optional>

namespace vigilex {

// The exported bytes waiting for the file they are saved to.
struct SettingsTransferDocument
{
    QByteArray data;
};

// The Backup section's two directions, without a screen: each step gives the status line to show.
class SettingsBackup
{
public:
    explicit SettingsBackup(SettingsTransferService::Services services);

    // Builds the export. On failure returns the status to show and keeps no document.
    std::optional<settings::TransferStatus> prepareExport();
    const std::optional<SettingsTransferDocument> &document() const { return m_document; }
    // Saves the prepared document to the chosen file (owner-only).
    settings::TransferStatus saveExport(const QString &path);
    // Reads, decodes and applies the chosen file; nothing of the file is applied when any step fails.
    settings::TransferStatus importFile(const QString &path);

private:
    SettingsTransferService::Services m_services;
    std::optional<SettingsTransferDocument> m_document;
};

namespace settings {
inline const QString importTitle = QStringLiteral("Import Settings?");
QString importMessage();
inline const QString chooseFileButton = QStringLiteral("Choose File…");
inline const QString cancelButton = QStringLiteral("Cancel");
QString backupNote();
} // namespace settings

} // namespace vigilex
