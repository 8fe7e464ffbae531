// fsutil.exe for test runs under Wine, whose own fsutil knows only hard
// links: put on the path ahead of Wine's. It accepts exactly the one form
// the demo pack uses,
//   fsutil file createnew <path> <bytes>
// and creates the file at that size (zeros), or fails with exit code 1 when
// the file exists already or cannot be made, as the real one does.
#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    bool isNumber = false;
    const qint64 size = arguments.size() == 4 ? arguments.at(3).toLongLong(&isNumber) : -1;
    if (!isNumber || size < 0 || arguments.at(0).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0
        || arguments.at(1).compare(QLatin1String("createnew"), Qt::CaseInsensitive) != 0) {
        std::fputs("usage: fsutil file createnew <path> <bytes>\n", stderr);
        return 1;
    }
    QFile file(arguments.at(2));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.resize(size)) {
        std::fprintf(stderr, "Error: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    std::printf("File %s is created\n", qPrintable(arguments.at(2)));
    return 0;
}
