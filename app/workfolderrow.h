#ifndef KILNWORTH_WORKFOLDERROW_H
#define KILNWORTH_WORKFOLDERROW_H

#include <QWidget>

class ElidingLabel;
class QPushButton;
class QTimer;
class IsoJob;

// The work folder's row: where the job works, how much it holds (summed on
// a thread of its own, as the folder can be large), a way to choose another
// and to empty what was kept for other builds. A folder is checked when it
// is chosen, so that one the run cannot use is never taken.
class WorkFolderRow : public QWidget
{
    Q_OBJECT

public:
    explicit WorkFolderRow(IsoJob *job, QWidget *parent = nullptr);

    // The remembered folder (or the default beside the program), by the
    // same rule as one chosen now.
    void useStartupFolder();
    // False, after telling the user why, when the folder cannot be used.
    bool choose(const QString &folder);
    // Shows the folder again with its size.
    void refresh();

Q_SIGNALS:
    // A note for the log about the folder taken.
    void logLine(QString line);

private:
    void onBrowse();
    void onEmptyKept();
    // Sums the folder on a thread of its own and shows the figure; a count
    // still under way is not started twice.
    void count(const QString &withoutFigure);

    IsoJob *job = nullptr;
    ElidingLabel *label = nullptr;
    QPushButton *emptyKeptButton = nullptr;
    // While a job fills the folder, its figure is counted again now and then.
    QTimer *jobTimer = nullptr;
    bool counting = false;
    bool countAgain = false;
};

#endif
