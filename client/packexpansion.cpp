#include "client/packexpansion.h"

#include "platform/zipexpander.h"

#include <QThread>

PackExpansion::PackExpansion(QObject *parent) : QObject(parent) { }

PackExpansion::~PackExpansion()
{
    if (!worker)
        return;
    shared->cancelled = true;
    worker->wait();
    delete worker;
}

void PackExpansion::start(const QString &zipPath, const QString &destDir)
{
    if (worker)
        return;
    const std::shared_ptr<Shared> state = shared;
    worker = QThread::create([state, zipPath, destDir] {
        ZipExpander::Limits limits;
        limits.cancelled = &state->cancelled;
        state->result = ZipExpander::expand(zipPath, destDir, limits);
    });
    // Delivered here, on this object's thread, once the worker is done with
    // the result.
    connect(worker, &QThread::finished, this, [this] {
        QThread *done = worker;
        worker = nullptr;
        done->wait();
        delete done;
        Q_EMIT finished(shared->result.ok, shared->result.errorText);
    });
    worker->start();
}

void PackExpansion::cancel()
{
    shared->cancelled = true;
}
