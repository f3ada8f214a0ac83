/*
 * Builds update errors from a kind. The fixed kinds take their description from descriptionOf,
 * while refused errors carry a reason supplied by the caller through refusedBecause.
 */
#include "agent/updates/UpdateError.h"

namespace vigilex {

UpdateError::UpdateError(Kind kind) : UpdateError(kind, descriptionOf(kind)) {}

UpdateError::UpdateError(Kind kind, QString description) : DescribedError(std::move(description)), m_kind(kind) {}

UpdateError UpdateError::refusedBecause(const QString &reason)
{
    return UpdateError(Kind::refused, reason);
}

// Only refused reaches the empty return, so constructing UpdateError(Kind::refused) directly gives
// an empty description; refusedBecause passes the text instead.
QString UpdateError::descriptionOf(Kind kind)
{
    switch (kind) {
    case Kind::extractionFailed:
        return QStringLiteral("Failed to extract update archive");
    case Kind::noAppInArchive:
        return QStringLiteral("No .app found in update package");
    case Kind::dmgMountFailed:
        return QStringLiteral("Failed to mount DMG");
    case Kind::severalAppsInArchive:
        return QStringLiteral("More than one .app found in update package");
    case Kind::refused:
        break;
    }
    return QString();
}

} // namespace vigilex
