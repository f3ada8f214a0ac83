#pragma once

#include "agent/AgentContext.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace vigilex {

// Capturing a folder of the payload area for upload: the target path (server form) is checked on disk
// and the folder zipped into the agent's private temporary folder, all on a worker.
namespace PayloadCapture {

struct Result
{
    // The new zip; the caller owns it and removes it when done. None when the capture was refused.
    std::optional<QString> archive;
    // The outcome text of a refusal ("Folder not found: …", "Upload failed: …"); empty with an archive.
    QString failure;
};

// Where a target path lies on this machine when it may be captured: a folder whose real path lies inside
// the payload area and which is itself no link; else the outcome text. Blocks.
std::variant<QString, QString> localFolder(const QString &targetPath, const AgentPaths &paths);

// Checks `targetPath` (already standardised) and zips the folder's contents into the private temporary
// folder, made private to this user when it is missing. Nothing is left behind on a failure.
QCoro::Task<Result> zipFolder(AgentPaths paths, QString targetPath);

} // namespace PayloadCapture
} // namespace vigilex
