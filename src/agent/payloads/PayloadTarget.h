#pragma once

#include "agent/AgentContext.h"
#include "core/SafeFiles.h"

#include <QString>
#include <QStringList>

#include <variant>

namespace vigilex {

// Where a payload target lies on this machine. Target paths keep the fleet server's form
// ("/Users/Shared/…"); that prefix stands for the payload area, AgentPaths::shared, and no other target is
// accepted. The area is open to every user, so a target is also checked on disk: the real path of its
// deepest existing ancestor (the target itself when it exists) must lie inside the area, and later steps
// reach the target's parent through plain folders only, never through a link.
struct PayloadTarget
{
    // The standardized target path as the server writes it: it names the target in result texts and
    // keys its backups.
    QString path;
    // The payload area's real path.
    QString area;
    // The folders from the area to the target's parent, as they are on disk (some may not exist yet).
    QStringList parent;
    // The target's own name in its parent folder.
    QString name;

    // The target's location on this machine.
    QString localPath() const;

    // Checks `targetPath` (validatePayloadTarget, then on disk as above) and answers where it lies, or the
    // refusal text. Creates the payload area itself when it is missing. Blocks.
    static std::variant<PayloadTarget, QString> resolve(const QString &targetPath, const AgentPaths &paths);

    // Opens the target's parent folder, walking from the area without following any link. With `create`,
    // missing folders on the way are made. Throws FileSystemError. Blocks.
    UniqueFd openParent(bool create) const;

    // Opens the backups folder (AgentPaths::payloadBackups). Inside the payload area it is reached without
    // following links; a location elsewhere is trusted as configured. With `create`, missing folders are
    // made. Throws FileSystemError. Blocks.
    static UniqueFd openBackups(const AgentPaths &paths, bool create);
};

} // namespace vigilex
