/*
 * Finds a macOS-style application bundle around the running executable and reads string values
 * from its Info.plist. bundlePath() accepts the executable only when it sits in
 * X.app/Contents/MacOS. infoString() reads the given key from Contents/Info.plist there. The
 * identifier and short-version helpers fall back to fixed defaults when there is no bundle or no
 * value.
 */
#include "platform/MainBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace vigilex::MainBundle {

QString executablePath()
{
    // Before the application object exists, the kernel's link to the running binary is resolved
    // instead.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString bundlePath()
{
    const QString exe = executablePath();
    if (exe.isEmpty()) {
        return {};
    }
    // For example, /opt/X.app/Contents/MacOS/x gives /opt/X.app; any break in the MacOS, Contents,
    // .app chain gives an empty path.
    QDir macos = QFileInfo(exe).dir();
    if (macos.dirName() != QLatin1String("MacOS")) {
        return {};
    }
    QDir contents = macos;
    if (!contents.cdUp() || contents.dirName() != QLatin1String("Contents")) {
        return {};
    }
    QDir bundle = contents;
    if (!bundle.cdUp() || !bundle.dirName().endsWith(QLatin1String(".app"))) {
        return {};
    }
    return bundle.absolutePath();
}

std::optional<QString> readInfoString(const QString &plistPath, const QString &key)
{
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QXmlStreamReader xml(&file);
    // Only the first dict, the plist's top-level dictionary, is searched; start elements before it
    // are passed over.
    bool inRootDict = false;
    QString pendingKey;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto name = xml.name();
        if (!inRootDict) {
            inRootDict = name == QLatin1String("dict");
            continue;
        }
        if (name == QLatin1String("key")) {
            // readElementText consumes the key's end tag, so the next start element is that key's
            // value.
            pendingKey = xml.readElementText();
            continue;
        }
        // A value: the wanted one is answered, every other one (nested containers included) is skipped.
        if (pendingKey == key) {
            // A matching key with a value that is not a string, such as an integer or array,
            // yields nothing rather than searching further.
            return name == QLatin1String("string") ? std::optional(xml.readElementText()) : std::nullopt;
        }
        pendingKey.clear();
        // Skipping the whole element stops keys inside nested dicts from being mistaken for
        // top-level keys.
        xml.skipCurrentElement();
    }
    return std::nullopt;
}

std::optional<QString> infoString(const QString &key)
{
    const QString bundle = bundlePath();
    if (bundle.isEmpty()) {
        return std::nullopt;
    }
    return readInfoString(bundle + QStringLiteral("/Contents/Info.plist"), key);
}

std::optional<QString> identifier()
{
    auto id = infoString(QStringLiteral("CFBundleIdentifier"));
    // An empty identifier string counts as missing, so identifierOrDefault() falls back to its
    // default.
    if (id && id->isEmpty()) {
        return std::nullopt;
    }
    return id;
}

QString identifierOrDefault()
{
    return identifier().value_or(QStringLiteral("com.morvane.QuavVigilex"));
}

QString shortVersionOrDefault()
{
    return infoString(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("1.0"));
}

} // namespace vigilex::MainBundle
