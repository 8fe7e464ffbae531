#ifndef KILNWORTH_BACKGROUNDSTEP_H
#define KILNWORTH_BACKGROUNDSTEP_H

#include <QObject>

#include <functional>

class QThread;

// One blocking call of the job run on a worker thread: expanding the pack,
// the launch that waits for the elevation prompt's answer, the cancel's
// kill. The thread that starts it goes on meanwhile; finished comes once, on
// that thread, after the call has returned.
class BackgroundStep : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundStep(QObject *parent = nullptr);
    // Waits for a call still under way: what it does (a prompt answered, a
    // run started or ended) must not happen unseen after the step is gone.
    ~BackgroundStep() override;

    // The call must not touch objects of the starting thread; it hands its
    // result over through what it captures.
    void start(std::function<void()> call);
    bool isRunning() const { return worker != nullptr; }

Q_SIGNALS:
    void finished();

private:
    QThread *worker = nullptr;
};

#endif
