#pragma once

#include "core/DescribedError.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace vigilex {

// The error of unpacking or placing an update package. Its description is the text the install's
// failure message carries ("Install failed: " + description).
class UpdateError : public DescribedError
{
public:
    enum class Kind {
        // "Failed to extract update archive": the archive is damaged or holds a refused entry.
        extractionFailed,
        // "No .app found in update package": no application bundle at the package's top level.
        noAppInArchive,
        // "Failed to mount DMG": disk images cannot be mounted on this system.
        dmgMountFailed,
        // "More than one .app found in update package".
        severalAppsInArchive,
        // A placement refused for a reason given as text (another app's bundle in the way, the wrong app
        // in the package, ...).
        refused,
    };

    explicit UpdateError(Kind kind);
    static UpdateError refusedBecause(const QString &reason);

    Kind kind() const { return m_kind; }

    // The fixed description of a kind (empty for `refused`, whose text is its own).
    static QString descriptionOf(Kind kind);

private:
    UpdateError(Kind kind, QString description);

    Kind m_kind;
};

} // namespace vigilex
