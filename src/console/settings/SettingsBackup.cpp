/*
 * Carries out the Backup section's settings export and import through SettingsTransferService,
 * turning each TransferError thrown into a TransferStatus marked as an error. Export takes two
 * steps: prepareExport takes a snapshot into m_document, and saveExport writes that stored
 * document to a path. Calling saveExport without a successful prepare reports notWritten. Import
 * reads, decodes and applies a file in one call, and decides at that point whether the policies
 * are replaced. The file also supplies the platform-worded texts for the import confirmation and
 * the backup note.
 */
#include "console/settings/SettingsBackup.h"

#include "core/AppLock.h"
#include "core/PlatformWording.h"

namespace vigilex {

using TransferError = SettingsTransferService::TransferError;

SettingsBackup::SettingsBackup(SettingsTransferService::Services services, const AppLock &lock)
    : m_services(services), m_lock(lock)
{
}

bool SettingsBackup::policiesLocked() const
{
    // The policies count as locked while the console lock or the policy lock is on.
    return m_lock.isLocked() || m_lock.policyLocked();
}

std::optional<settings::TransferStatus> SettingsBackup::prepareExport()
{
    try {
        // nullopt means a snapshot is ready for saveExport.
        m_document = SettingsTransferDocument{SettingsTransferService::exportSnapshot(m_services)};
        return std::nullopt;
    } catch (const TransferError &error) {
        // Dropping the document keeps a later saveExport from writing an earlier snapshot.
        m_document.reset();
        return settings::TransferStatus{QStringLiteral("Export failed: ") + error.description(), true};
    }
}

settings::TransferStatus SettingsBackup::saveExport(const QString &path)
{
    // With no snapshot held, the save reports the notWritten error text.
    if (!m_document) {
        return {QStringLiteral("Export failed: ") + TransferError::text(TransferError::Kind::notWritten), true};
    }
    try {
        SettingsTransferService::writeExportFile(path, m_document->data);
        return {QStringLiteral("Settings exported."), false};
    } catch (const TransferError &error) {
        return {QStringLiteral("Export failed: ") + error.description(), true};
    }
}

settings::TransferStatus SettingsBackup::importFile(const QString &path)
{
    try {
        const QByteArray bytes = SettingsTransferService::readImportFile(path);
        // A read failure, a decode failure or a failure during the import all end in the same
        // "Import failed:" status.
        const SettingsTransferService::SettingsSnapshot snapshot = SettingsTransferService::decode(bytes);
        // Decided at the moment of the import, so a lock that came on meanwhile holds.
        const auto policyPart =
            policiesLocked() ? SettingsTransferService::PolicyPart::keep : SettingsTransferService::PolicyPart::replace;
        // The success text is whatever importSnapshot returns.
        return {SettingsTransferService::importSnapshot(snapshot, m_services, policyPart), false};
    } catch (const TransferError &error) {
        return {QStringLiteral("Import failed: ") + error.description(), true};
    }
}

namespace settings {

QString importMessage(bool policiesLocked)
{
    // The wording for the locked case says the policies stay as they are, which matches the keep
    // choice made in importFile.
    if (policiesLocked) {
        return platformWording(QStringLiteral(
            "Importing replaces this Mac's settings, cleanup rules, and network shares. The policies are locked by "
            "the Policy Password and stay as they are. Share passwords are not carried over and must be "
            "re-entered."));
    }
    return platformWording(
        QStringLiteral("Importing replaces this Mac's settings, policies, cleanup rules, and network "
                       "shares. Share passwords are not carried over and must be re-entered."));
}

QString backupNote()
{
    return platformWording(QStringLiteral("Save this Mac's settings — including policies, cleanup rules, and network "
                                          "shares — to a file you can import on another computer. Passwords and the "
                                          "fleet secret are never included."));
}

} // namespace settings

} // namespace vigilex
