#include "client/runlaunch.h"

#include "client/runcontrol.h"

#include <QThread>

RunLaunch::RunLaunch(QObject *parent) : QObject(parent) { }

RunLaunch::~RunLaunch()
{
    if (!worker)
        return;
    worker->wait();
    delete worker;
}

void RunLaunch::start(RunControl *control, const QString &workDir, const Platform::RunEnvironment &environment)
{
    if (worker)
        return;
    const std::shared_ptr<Shared> state = shared;
    worker = QThread::create([state, control, workDir, environment] {
        state->result = control->launch(workDir, environment);
    });
    connect(worker, &QThread::finished, this, [this] {
        QThread *done = worker;
        worker = nullptr;
        done->wait();
        delete done;
        Q_EMIT finished();
    });
    worker->start();
}
