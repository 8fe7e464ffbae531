#ifndef KILNWORTH_WORKLOCK_H
#define KILNWORTH_WORKLOCK_H

#include <QCoreApplication>
#include <QFile>
#include <QString>

// One job at a time in a work folder. The lock file names the process that
// holds it (its number and start time) and the program (window or console
// program); a lock whose process is gone or is another by now, that does
// not prove which process it names (no identity line), or that names none
// (empty, unreadable, or not written by Kilnworth), is stale and taken
// over. The file is read with a size limit:
// whatever lies there is outside input.
class WorkLock
{
    Q_DECLARE_TR_FUNCTIONS(WorkLock)

public:
    explicit WorkLock(const QString &workDir);
    ~WorkLock();

    // False when another live process holds the folder, or the lock cannot
    // be written; busyText() then says which.
    bool tryLock();
    void unlock();
    bool isLocked() const { return file.isOpen(); }
    QString busyText() const { return busy; }

    // A lock file that names no process may be one being written this
    // instant: it is judged only once it is older than this.
    static constexpr qint64 UnnamedGraceMs = 2000;

private:
    QString path;
    QString workDir;
    QFile file;
    QString busy;
};

#endif
