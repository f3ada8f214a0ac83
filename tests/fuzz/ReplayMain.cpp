// The fuzz targets' main outside the fuzz build: runs the target once over every saved input (each file of
// the folders, and each file, named on the command line, in name order), as libFuzzer does when it starts.
// A fault ends the run as it would under the fuzzer; no input at all fails too.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QFileInfo info(QString::fromLocal8Bit(argv[i]));
        if (info.isDir()) {
            const QDir folder(info.filePath());
            for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
                files.append(folder.filePath(name));
            }
        } else {
            files.append(info.filePath());
        }
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no saved inputs to replay\n");
        return 1;
    }
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray input = file.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), static_cast<size_t>(input.size()));
    }
    std::printf("%lld saved inputs replayed\n", static_cast<long long>(files.size()));
    return 0;
}
