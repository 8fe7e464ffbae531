#ifndef KILNWORTH_UNATTENDEDRUN_H
#define KILNWORTH_UNATTENDEDRUN_H

#include <QCoreApplication>
#include <QString>

// An expanded pack made ready to run with no one at the keyboard: its
// script without its pauses and with the answer to its menu, its converter
// settings set to start and exit by themselves, and the autorun script and
// launch helpers that start it and leave its exit code behind.
class UnattendedRun
{
    Q_DECLARE_TR_FUNCTIONS(UnattendedRun)

public:
    // Prepares the pack expanded in workDir; empty when it is ready, else
    // what the user is told.
    static QString prepare(const QString &workDir);
};

#endif
