#pragma once

#include <QString>

#include <optional>

// Short secrets (lock-password hashes, the fleet secret and its details, share passwords) kept in the
// system's secret service (libsecret on Linux) as items addressed by one service name alone:
// servicePrefix() + "." + key. Items go to the default collection. Reads never prompt: an item that
// would need unlocking reads as an error. Every function may be called from any thread.
namespace vigilex::KeychainStore {

enum class ReadStatus { Found, NotFound, Error };

struct ReadResult
{
    ReadStatus status = ReadStatus::NotFound;
    QString value; // the stored text when Found (may be empty: an empty value counts as present)
};

// The value of servicePrefix().key, telling "never saved" from "could not be read" (no secret service
// reachable, locked item, undecodable data). Callers guarding anything with the value must treat Error
// as neither "absent" nor "present".
ReadResult readDetailed(const QString &key);
// The value when found; none for not found and for errors alike.
std::optional<QString> read(const QString &key);

// Stores `value` under servicePrefix().key, replacing an existing item in place. True only when the new
// value was stored; on false the previous value (if any) is still there.
bool save(const QString &value, const QString &key);

// Removes the item(s) whose service is exactly `fullServiceName` (callers pass servicePrefix() + "." + key).
// Silent on failure.
void deleteItem(const QString &fullServiceName);

// The prefix for this process: servicePrefixFor(AppLog::bundleIdentifier()).
QString servicePrefix();
// The bundle identifier when present, not empty and not the released build's "com.morvane.QUAV-Vigilex";
// otherwise "com.morvane.vigilex". So the released build and builds without an identifier share items,
// while any other identifier keeps items of its own.
QString servicePrefixFor(const QString &bundleIdentifier);

} // namespace vigilex::KeychainStore
