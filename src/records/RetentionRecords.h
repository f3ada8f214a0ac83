#pragma once

#include "records/JsonKit.h"

#include <QSet>

namespace vigilex {

// Which files a clean-up rule may remove.
enum class RetentionFileFilter { all, images, videos, media };

inline std::span<const RawValue<RetentionFileFilter>> rawValues(RetentionFileFilter)
{
    using F = RetentionFileFilter;
    static constexpr RawValue<F> table[] = {
        {F::all, "all"}, {F::images, "images"}, {F::videos, "videos"}, {F::media, "media"}};
    return table;
}

// The lower-case extensions (without the dot) of the image and video filters; built once.
const QSet<QString> &imageExtensions();
const QSet<QString> &videoExtensions();
// The file name's extension lower-cased: the text after the last "." of the last path component; empty
// without one, and for a name whose only dot leads it (".profile").
QString lowerCaseExtension(const QString &fileName);
// Whether a file is a candidate under the filter, by its extension.
bool fileFilterMatches(RetentionFileFilter filter, const QString &fileName);

// A clean-up rule: clear files older than an age limit out of one folder. Every key may be absent.
struct RetentionRule
{
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("New Cleanup Rule");
    QString folderPath; // checked by the retention service before use
    bool enabled = true;
    bool dryRun = true;
    qint64 maxAgeHours = 72;
    RetentionFileFilter fileFilter = RetentionFileFilter::all;
    bool includeSubfolders = true;
    bool removeEmptyFolders = false;
    bool useTrash = true;
    qint64 keepNewestCount = 0;

    // "1 hour", "<h> hours", "1 day", "<d> days" (days only for 24 and larger multiples of 24).
    QString ageDescription() const;

    template<typename Io, typename Self> static void fields(Io &io, Self &self)
    {
        io("id", self.id, Presence::Defaulted);
        io("name", self.name, Presence::Defaulted);
        io("folderPath", self.folderPath, Presence::Defaulted);
        io("enabled", self.enabled, Presence::Defaulted);
        io("dryRun", self.dryRun, Presence::Defaulted);
        io("maxAgeHours", self.maxAgeHours, Presence::Defaulted);
        io("fileFilter", self.fileFilter, Presence::Defaulted);
        io("includeSubfolders", self.includeSubfolders, Presence::Defaulted);
        io("removeEmptyFolders", self.removeEmptyFolders, Presence::Defaulted);
        io("useTrash", self.useTrash, Presence::Defaulted);
        io("keepNewestCount", self.keepNewestCount, Presence::Defaulted);
    }
    VIGILEX_RECORD_CODING(RetentionRule)
};

size_t qHash(const RetentionRule &rule, size_t seed = 0) noexcept;

} // namespace vigilex
