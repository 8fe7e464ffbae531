/*
 * Reads an ISO in chunks on a worker thread, feeds them to a SHA-256 and saves the digest beside
 * the ISO. A run that start lets through gets its own thread and stop flag; cancel only sets the
 * flag, which the loop tests before each read. The ended thread object is kept until the next
 * start replaces it or the destructor waits for it.
 */
#include "client/job/isohasher.h"

#include "platform/sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

constexpr qint64 ReadSize = 4 * 1024 * 1024;
constexpr qint64 ProgressStep = 64 * 1024 * 1024;

} // namespace

IsoHasher::IsoHasher(QObject *parent)
    : QObject(parent)
{
}

IsoHasher::~IsoHasher()
{
    cancel();
    // The worker uses this object to emit, so it must have ended before the members go.
    if (thread)
        thread->wait();
}

QString IsoHasher::sumFilePath(const QString &isoPath)
{
    return isoPath + QStringLiteral(".sha256");
}

QByteArray IsoHasher::sumFileText(const QString &hex, const QString &isoName, const QStringList &editions)
{
    QByteArray text;
    if (editions.size() > 1) {
        // Names from outside: one line, whatever they hold.
        QString names = editions.join(QStringLiteral(", "));
        names.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        text = "# Editions: " + names.toUtf8() + '\n';
    }
    return text + hex.toLatin1() + "  " + isoName.toUtf8() + '\n';
}

bool IsoHasher::isRunning() const
{
    return thread && thread->isRunning();
}

void IsoHasher::cancel()
{
    if (stopFlag)
        stopFlag->store(true);
}

void IsoHasher::start(const QString &isoPath, const QStringList &editions)
{
    // A cancelled run may still be in its last read; it is let through here and waited for below,
    // blocking the caller until then. A thread implies a flag, so stopFlag is not null here.
    if (isRunning() && !stopFlag->load())
        return;
    if (thread) {
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    // The worker holds its own share of this flag, so a later run's new flag cannot revive a
    // cancelled one.
    auto stop = std::make_shared<std::atomic_bool>(false);
    stopFlag = stop;

    // The signals are emitted from the worker thread and reach the
    // receivers through their event loops; after a cancel nothing is sent.
    thread = QThread::create([this, isoPath, editions, stop]() {
        QFile iso(isoPath);
        if (!iso.open(QIODevice::ReadOnly)) {
            if (!stop->load())
                Q_EMIT finished(QString(), QString(), iso.errorString());
            return;
        }
        const qint64 total = iso.size();
        Sha256 hash;
        QByteArray buffer(ReadSize, Qt::Uninitialized);
        qint64 done = 0;
        qint64 reported = 0;
        for (;;) {
            if (stop->load())
                return;
            const qint64 n = iso.read(buffer.data(), ReadSize);
            if (n < 0) {
                Q_EMIT finished(QString(), QString(), iso.errorString());
                return;
            }
            if (n == 0)
                break;
            hash.addData(buffer.constData(), n);
            done += n;
            // With full reads this reports every 16th: 64 MiB, 128 MiB and so on.
            if (done - reported >= ProgressStep) {
                reported = done;
                Q_EMIT progressChanged(done, total);
            }
        }
        // Reports the remainder: a 100 MiB file gives 64, then 100.
        Q_EMIT progressChanged(done, total);
        const QByteArray digest = hash.result();
        if (digest.isEmpty()) {
            if (!stop->load())
                Q_EMIT finished(QString(), QString(), tr("系统的 SHA-256 计算失败"));
            return;
        }
        const QString hex = QString::fromLatin1(digest.toHex());

        const QString sumPath = sumFilePath(isoPath);
        QSaveFile sum(sumPath);
        const QByteArray line = sumFileText(hex, QFileInfo(isoPath).fileName(), editions);
        // QSaveFile replaces an existing sum file only on commit, so a failed write leaves the old
        // one intact.
        if (!sum.open(QIODevice::WriteOnly) || sum.write(line) != line.size() || !sum.commit()) {
            if (!stop->load())
                Q_EMIT finished(hex, QString(), sum.errorString());
            return;
        }
        if (!stop->load())
            Q_EMIT finished(hex, sumPath, QString());
    });
    thread->setParent(this);
    thread->start();
}
