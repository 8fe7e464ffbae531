#ifndef KILNWORTH_PACKEXPANSION_H
#define KILNWORTH_PACKEXPANSION_H

#include "platform/platform.h"

#include <QObject>

#include <atomic>
#include <memory>

class BackgroundStep;

// The conversion pack expanded on a worker thread, so that a large or slow
// pack never holds up the thread that started it. One expansion per object;
// finished comes once, on the starting thread, also after a cancel.
class PackExpansion : public QObject
{
    Q_OBJECT

public:
    explicit PackExpansion(QObject *parent = nullptr);
    // Stops the expansion and waits for it, which takes no longer than one
    // piece of one file.
    ~PackExpansion() override;

    void start(const QString &zipPath, const QString &destDir);
    // Asks the expansion to stop between two pieces; finished follows.
    void cancel();

Q_SIGNALS:
    void finished(bool ok, const QString &errorText);

private:
    struct Shared
    {
        std::atomic_bool cancelled{ false };
        Platform::ExtractResult result;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    BackgroundStep *step = nullptr;
};

#endif
