#ifndef KILNWORTH_RUNPHASE_H
#define KILNWORTH_RUNPHASE_H

#include <QString>
#include <QStringView>

// Finds, in the run log as it arrives, the line where the run turns from
// downloading to converting ("Converting UUP files to ISO..."): the stage
// can change then, before the converter has written anything. Fed only the
// new text of each read; keeps at most the start of the unfinished last line.
class RunPhase
{
public:
    // True once the conversion line has been seen, in text or before it.
    bool feed(QStringView text);
    bool converting() const { return seen; }
    void reset();

    // Only this much of an unfinished line is kept: the words looked for
    // stand at the start of their line.
    static constexpr qsizetype MaxCarry = 256;

private:
    QString carry; // the start of the line the last text left unfinished
    bool seen = false;
};

#endif
