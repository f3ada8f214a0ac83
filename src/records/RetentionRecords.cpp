/*
 * Decides which file names a retention filter covers by comparing the lower-cased extension
 * against fixed image and video sets. The sets are built once as function-local statics. The file
 * also formats a rule's maximum age for display.
 */
#include "records/RetentionRecords.h"

namespace vigilex {

const QSet<QString> &imageExtensions()
{
    static const QSet<QString> set{"jpg",  "jpeg", "png", "heic", "heif", "gif", "bmp", "webp", "tif",
                                   "tiff", "raw",  "cr2", "cr3",  "nef",  "arw", "dng", "orf",  "raf"};
    return set;
}

const QSet<QString> &videoExtensions()
{
    static const QSet<QString> set{"mov", "mp4", "m4v", "avi", "mts", "m2ts", "mxf", "mkv", "webm", "3gp"};
    return set;
}

QString lowerCaseExtension(const QString &fileName)
{
    const QString last = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading one, means no extension. ".profile" gives empty, "a/b.JPG" gives
    // "jpg" and "x.tar.gz" gives "gz". Files with no extension match only the all filter.
    if (dot <= 0) {
        return {};
    }
    return last.mid(dot + 1).toLower();
}

bool fileFilterMatches(RetentionFileFilter filter, const QString &fileName)
{
    const QString extension = lowerCaseExtension(fileName);
    switch (filter) {
    case RetentionFileFilter::all:
        return true;
    case RetentionFileFilter::images:
        return imageExtensions().contains(extension);
    case RetentionFileFilter::videos:
        return videoExtensions().contains(extension);
    case RetentionFileFilter::media:
        return imageExtensions().contains(extension) || videoExtensions().contains(extension);
    }
    return false;
}

QString RetentionRule::ageDescription() const
{
    const qint64 h = maxAgeHours;
    // Whole days read as days and anything else as hours: 48 gives "2 days", 36 gives "36 hours"
    // and 24 gives "1 day".
    if (h < 24 || h % 24 != 0) {
        return h == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(h);
    }
    return h == 24 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(h / 24);
}

size_t qHash(const RetentionRule &r, size_t seed) noexcept
{
    return hashFields(r, seed);
}

} // namespace vigilex
