#ifndef KILNWORTH_RUNLAUNCH_H
#define KILNWORTH_RUNLAUNCH_H

#include "platform/platform.h"

#include <QObject>

#include <memory>

class QThread;
class RunControl;

// The run launched on a worker thread: on Windows the launch waits for the
// user's answer to the elevation prompt, for as long as the prompt is open,
// and the thread that starts it goes on meanwhile. finished comes once, on
// the starting thread.
class RunLaunch : public QObject
{
    Q_OBJECT

public:
    explicit RunLaunch(QObject *parent = nullptr);
    // Waits for a launch under way: a prompt cannot be taken back, and its
    // answer must not start a run that nobody follows unseen.
    ~RunLaunch() override;

    // control must outlive the launch.
    void start(RunControl *control, const QString &workDir, const Platform::RunEnvironment &environment);
    bool isRunning() const { return worker != nullptr; }
    Platform::LaunchResult result() const { return shared->result; }

Q_SIGNALS:
    void finished();

private:
    struct Shared
    {
        Platform::LaunchResult result;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    QThread *worker = nullptr;
};

#endif
