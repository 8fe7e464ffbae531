#ifndef KILNWORTH_TESTHELPERS_H
#define KILNWORTH_TESTHELPERS_H

#include <QByteArray>
#include <QString>

// Small file and process helpers shared by the job suites.
namespace TestHelpers {

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &data);
bool sparseFile(const QString &path, qint64 size);
// Whether a live (not zombie) process is in the process group.
bool processGroupAlive(quint32 group);
// Whether anything of a launched run is still alive: on Windows the process
// or one of its descendants, elsewhere its process group.
bool runAlive(quint32 pid);
// Whether the test runs under Wine rather than Windows itself.
bool underWine();

} // namespace TestHelpers

#endif
