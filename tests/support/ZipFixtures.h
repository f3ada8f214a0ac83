#pragma once

// Zip archives built entry by entry with libarchive's writer, hostile ones included, for the tests of
// unpacking.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <vector>

namespace vigilex::test {

struct ZipEntry
{
    enum class Type { File, Folder, Link };

    static ZipEntry file(QByteArray path, QByteArray content, int mode = 0644)
    {
        return {Type::File, std::move(path), std::move(content), mode};
    }
    static ZipEntry folder(QByteArray path, int mode = 0755) { return {Type::Folder, std::move(path), {}, mode}; }
    static ZipEntry link(QByteArray path, QByteArray target) { return {Type::Link, std::move(path), target, 0777}; }

    Type type = Type::File;
    QByteArray path;    // stored exactly as given
    QByteArray content; // file contents, or the link's target
    int mode = 0644;
};

// The bytes of a zip archive holding `entries` in order.
inline QByteArray zipBytes(const std::vector<ZipEntry> &entries)
{
    QByteArray out(1 << 20, '\0');
    size_t used = 0;
    archive *w = archive_write_new();
    archive_write_set_format_zip(w);
    archive_write_open_memory(w, out.data(), static_cast<size_t>(out.size()), &used);
    for (const ZipEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.constData());
        archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
        switch (item.type) {
        case ZipEntry::Type::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.content.size());
            break;
        case ZipEntry::Type::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_size(entry, 0);
            break;
        case ZipEntry::Type::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.constData());
            archive_entry_set_size(entry, 0);
            break;
        }
        archive_write_header(w, entry);
        if (item.type == ZipEntry::Type::File && !item.content.isEmpty()) {
            archive_write_data(w, item.content.constData(), static_cast<size_t>(item.content.size()));
        }
        archive_entry_free(entry);
    }
    archive_write_close(w);
    archive_write_free(w);
    out.truncate(static_cast<qsizetype>(used));
    return out;
}

// Rewrites the file type and permissions recorded for the entry `name` (as a Unix-made entry), in the
// central directory and in the local header's extended-attributes field, to make entries libarchive's zip
// writer refuses to write: pipes, devices.
inline void setUnixMode(QByteArray &zip, const QByteArray &name, quint32 mode)
{
    const auto u16 = [&zip](qsizetype at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
    qsizetype at = 0;
    while ((at = zip.indexOf(QByteArray("PK\x01\x02", 4), at)) >= 0) {
        const quint16 nameLength = u16(at + 28);
        if (zip.mid(at + 46, nameLength) == name) {
            zip[at + 5] = 3; // made on Unix: the high 16 bits of the external attributes are the mode
            qToLittleEndian<quint32>(mode << 16, zip.data() + at + 38);
            // The local header's extra fields: "xl" (0x6c78) carries the external attributes again.
            const qsizetype local = qFromLittleEndian<quint32>(zip.constData() + at + 42);
            qsizetype extra = local + 30 + u16(local + 26);
            const qsizetype extraEnd = extra + u16(local + 28);
            while (extra + 4 <= extraEnd) {
                const quint16 id = u16(extra);
                const quint16 size = u16(extra + 2);
                if (id == 0x6c78 && size >= 1) {
                    const auto bitmap = static_cast<uchar>(zip[extra + 4]);
                    qsizetype field = extra + 5;
                    if (bitmap & 1) {
                        zip[field + 1] = 3;
                        field += 2;
                    }
                    if (bitmap & 2) {
                        field += 2;
                    }
                    if (bitmap & 4) {
                        qToLittleEndian<quint32>(mode << 16, zip.data() + field);
                    }
                }
                extra += 4 + size;
            }
        }
        at += 46;
    }
}

inline QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
    return path;
}

inline QString writeZip(const QString &path, const std::vector<ZipEntry> &entries)
{
    return writeBytes(path, zipBytes(entries));
}

} // namespace vigilex::test
