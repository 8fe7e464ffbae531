#include "client/backgroundstep.h"

#include <QThread>

BackgroundStep::BackgroundStep(QObject *parent) : QObject(parent) { }

BackgroundStep::~BackgroundStep()
{
    if (!worker)
        return;
    worker->wait();
    delete worker;
}

void BackgroundStep::start(std::function<void()> call)
{
    if (worker)
        return;
    worker = QThread::create(std::move(call));
    // Queued to this object's thread; the worker has returned from the call.
    connect(worker, &QThread::finished, this, [this] {
        QThread *done = worker;
        worker = nullptr;
        done->wait();
        delete done;
        Q_EMIT finished();
    });
    worker->start();
}
