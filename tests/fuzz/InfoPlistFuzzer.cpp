// Info.plist files of application bundles (XML or binary property lists): the input is the file
// "<bundle>/Contents/Info.plist" of a bundle in a private folder, read by AppBundle as every caller does.
// The executable path never leaves the bundle's "Contents/MacOS" folder.

#include "fuzz/FuzzSupport.h"
#include "platform/AppBundle.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vigilex;
    const QByteArray bytes = fuzz::bytesOf(data, size);

    // The bundle and its Contents/MacOS folder are made once per process. Every later run only
    // rewrites Info.plist at the same path.
    static const QString bundle = [] {
        const QString path = fuzz::scratchFolder() + QStringLiteral("/Fuzz.app");
        fuzz::require(QDir().mkpath(path + QStringLiteral("/Contents/MacOS")), "cannot make the bundle");
        return path;
    }();
    QFile file(bundle + QStringLiteral("/Contents/Info.plist"));
    // Truncate keeps a shorter input from leaving the tail of the previous input in the file.
    fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                  "cannot write the input file");
    file.close();

    const auto strings = AppBundle::readInfoStrings(bundle);
    const auto info = AppBundle::readBundleInfo(bundle);
    // Both readers must accept or refuse the same files, so the checks below can rely on both
    // having a value.
    fuzz::require(strings.has_value() == info.has_value(), "the two readers disagree");
    if (strings) {
        AppBundle::displayName(*strings);
        // A plist without CFBundleIdentifier must give an empty optional, not an empty string.
        // With the key present, the two readers must return the same text.
        fuzz::require(info->bundleIdentifier ==
                          (strings->contains(QStringLiteral("CFBundleIdentifier"))
                               ? std::optional(strings->value(QStringLiteral("CFBundleIdentifier")))
                               : std::nullopt),
                      "the bundle identifier differs between the readers");
    }
    const QString executable = AppBundle::executablePath(bundle);
    if (!executable.isEmpty()) {
        // The trailing slash keeps a sibling folder from passing the prefix check. For example,
        // ".../Contents/MacOSX/tool" would pass it without the slash.
        const QString folder = bundle + QStringLiteral("/Contents/MacOS/");
        fuzz::require(executable.startsWith(folder), "the executable lies outside the bundle");
        const QString name = executable.mid(folder.size());
        // The rest of the path must be a single path component. "." would name the MacOS folder
        // itself, and ".." would name Contents.
        fuzz::require(!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
                          name != QLatin1String(".."),
                      "the executable name leaves its folder");
        // Walking back from the executable must lead to the very bundle path it came from.
        fuzz::require(AppBundle::bundlePathOfExecutable(executable) == bundle, "the executable's bundle differs");
    }
    return 0;
}
