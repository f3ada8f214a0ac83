#pragma once

#include <QString>

namespace vigilex {

// File operations on application bundles that never follow a symbolic link below the folders they are
// given (see core/SafeFiles.h for the (folder descriptor, name) convention). Every function blocks: call
// them off the main thread. Failures throw FileSystemError.
namespace BundleFiles {

// Copies the entry `name` of folder `from` to the new entry `toName` of folder `to`: folders and their
// contents, regular files (contents, permission bits without set-user-id, set-group-id and sticky bits,
// modification times) and symbolic links (as links, never followed). A pipe, socket or device anywhere in
// the tree fails the copy. `toName` must not exist. On failure the partial copy is removed.
void copyTree(int from, const QString &name, int to, const QString &toName);

// Swaps the entries `a` and `b` of one folder in one step (RENAME_EXCHANGE), so that neither name is ever
// missing. On a file system that cannot exchange, `b` is moved aside, `a` moved to `b` and the old `b` to
// `a`, and a failure in between moves the old `b` back.
void exchange(int folder, const QString &a, const QString &b);

// True when `name` in `folder` is a folder (not a link) whose "Contents/Info.plist" is a regular file (not a
// link): only such a folder is an application bundle here.
bool isBundleFolder(int folder, const QString &name);
bool isBundleFolder(const QString &path);

// A hidden name for a temporary entry beside a bundle: ".vigilex-<purpose>-<UUID>".
QString temporaryName(const QString &purpose);

// removeTree that never throws; true when the entry is gone.
bool removeQuietly(int folder, const QString &name);

} // namespace BundleFiles
} // namespace vigilex
