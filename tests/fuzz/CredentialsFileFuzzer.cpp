// Credentials files ("credentials*.xml" and "credentials*.txt", read alike): the input is the file's
// contents, read by CredentialManager::parseCredentialsFile from a file on disk, and also a file name for
// the set key. A set that is accepted has a valid location for each pipeline that names one, and keeps
// its fields through the stored JSON form.

#include "credentials/CredentialManager.h"
#include "fuzz/FuzzSupport.h"

#include <QFile>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vigilex;
    using morvane::CredentialManager;
    const QByteArray bytes = fuzz::bytesOf(data, size);

    static const QString path = fuzz::scratchFolder() + QStringLiteral("/credentials_fuzz.xml");
    QFile file(path);
    fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                  "cannot write the input file");
    file.close();

    const auto set = CredentialManager::parseCredentialsFile(QUrl::fromLocalFile(path), QStringLiteral("fuzz"));
    if (set) {
        fuzz::require(set->kx5Configured() || set->kx52Configured() || set->kx53Configured(),
                      "a set without a complete pipeline");
        for (const auto &location : {set->kx5Location, set->kx52Location, set->kx53Location}) {
            fuzz::require(!location || CredentialManager::isValidLocation(*location), "an invalid location");
        }
        fuzz::require(morvane::CredentialSet::fromJson(set->toJson()) == *set, "a set stores differently");
    }

    const QString name = QString::fromUtf8(bytes);
    CredentialManager::setKey(name);
    CredentialManager::normalizedLocation(name);
    CredentialManager::xmlEscape(name);
    return 0;
}
