#include "app/finishbox.h"

#include "client/job/downloadprogress.h"
#include "client/catalogue/servicenames.h"
#include "client/job/worklock.h"
#include "platform/filelisting.h"
#include "platform/nativewindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QWidget>


FinishBox::FinishBox(QWidget *parentWindow) : QObject(parentWindow), window(parentWindow) { }

void FinishBox::present(const JobOutcome &outcome, const QString &uups)
{
    isoPath = outcome.isoPath;
    isoEditions = outcome.editions;
    uupsFolder = uups;
    pending = true;
    Q_EMIT pendingChanged(true);
    // A link in the place of "UUPs" points at files that are not the job's.
    jobFiles = Platform::isLink(uups) ? QList<Platform::ListedFile>() : Platform::listFiles(uups);
    showBox(outcome.sha256);
}

void FinishBox::showBox(const QString &hex)
{
    // A message box, so that it looks like the program's others; its buttons
    // but the close button act and keep it open, and it stays until closed.
    QMessageBox box(QMessageBox::Information, tr("完成"),
                    tr("ISO 已制作完成：\n%1").arg(isoPath), QMessageBox::NoButton, window);
    box.setObjectName(QStringLiteral("finishBox"));
    box.setTextFormat(Qt::PlainText);
    if (isoEditions.size() > 1)
        box.setText(box.text() + tr("\n\n包含的版本：%1").arg(ServiceNames::editionsText(isoEditions)));
    // The path and the checksum can be selected and copied by hand.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton *showButton = box.addButton(tr("打开所在文件夹"), QMessageBox::ActionRole);
    showButton->setObjectName(QStringLiteral("openFolderButton"));
    QPushButton *copy = nullptr;
    if (!hex.isEmpty()) {
        box.setText(box.text() + tr("\n\nSHA-256：%1").arg(hex));
        copy = box.addButton(tr("复制 SHA-256"), QMessageBox::ActionRole);
        copy->setObjectName(QStringLiteral("copyHashButton"));
    }
    QPushButton *closeButton = box.addButton(tr("关闭"), QMessageBox::AcceptRole);
    closeButton->setObjectName(QStringLiteral("closeFinishBoxButton"));
    box.setDefaultButton(closeButton);
    box.setEscapeButton(closeButton);
    qint64 uupsBytes = 0;
    for (const Platform::ListedFile &file : std::as_const(jobFiles))
        uupsBytes += file.size;
    QCheckBox *removeUups = nullptr;
    if (uupsBytes > 0) {
        removeUups = new QCheckBox(tr("删除已下载的 UUP 文件（可释放 %1 GiB）").arg(DownloadProgress::gibText(uupsBytes)));
        removeUups->setObjectName(QStringLiteral("deleteUupsCheck"));
        removeUups->setChecked(QSettings().value(deleteUupsKey(), false).toBool());
        box.setCheckBox(removeUups);
    }
    // Only the close button (and Esc, and the title bar's) ends the box: the
    // others are taken from the box's own handling, which closes on any.
    if (auto *buttons = box.findChild<QDialogButtonBox *>()) {
        QObject::disconnect(buttons, &QDialogButtonBox::clicked, &box, nullptr);
        connect(buttons, &QDialogButtonBox::clicked, &box, [&](QAbstractButton *button) {
            if (button == copy) {
                QGuiApplication::clipboard()->setText(hex);
                copy->setText(tr("已复制"));
                QTimer::singleShot(2000, copy, [copy]() { copy->setText(tr("复制 SHA-256")); });
                return;
            }
            if (button == showButton) {
                if (!Platform::showInFolder(isoPath))
                    Q_EMIT openFailed(QFileInfo(isoPath).absolutePath());
                return;
            }
            box.done(QMessageBox::Accepted);
        });
    }
    box.exec();

    if (removeUups) {
        QSettings().setValue(deleteUupsKey(), removeUups->isChecked());
        // Another job (a console program's, or one started after this
        // ended) may be using the same folder and these very files: only
        // while no one else holds the work folder are they deleted.
        WorkLock hold(QFileInfo(uupsFolder).path());
        if (removeUups->isChecked() && !hold.tryLock()) {
            Q_EMIT logText(tr("[提示] 工作目录正被另一个任务使用，UUP 文件没有删除：%1\n").arg(hold.busyText()));
        } else if (removeUups->isChecked()) {
            int skipped = 0;
            bool complete = true;
            const qint64 freed = deleteJobFiles(&skipped, &complete);
            if (complete)
                Q_EMIT logText(tr("已删除 UUP 文件，释放 %1 GiB\n").arg(DownloadProgress::gibText(freed)));
            else
                Q_EMIT logText(tr("[警告] 未能完全删除 UUP 文件：%1\n").arg(QDir::toNativeSeparators(uupsFolder)));
            if (skipped > 0)
                Q_EMIT logText(tr("[提示] %n 个 UUP 文件在任务结束后已被改动（可能属于新的任务），没有删除\n", nullptr, skipped));
            Q_EMIT workFolderChanged();
        }
    }
    jobFiles.clear();
    pending = false;
    Q_EMIT pendingChanged(false);
}

qint64 FinishBox::deleteJobFiles(int *skipped, bool *complete)
{
    *skipped = 0;
    *complete = true;
    if (Platform::isLink(uupsFolder)) {
        *complete = false;
        return 0;
    }
    QHash<QString, Platform::ListedFile> now;
    for (const Platform::ListedFile &file : Platform::listFiles(uupsFolder))
        now.insert(file.name, file);
    qint64 freed = 0;
    for (const Platform::ListedFile &file : std::as_const(jobFiles)) {
        const auto current = now.constFind(file.name);
        if (current == now.constEnd())
            continue; // gone already
        // Same name, size, time and identity: still the file the job left.
        if (current->size != file.size || current->modifiedMs != file.modifiedMs || current->identity != file.identity) {
            ++*skipped;
            continue;
        }
        if (QFile::remove(uupsFolder + QLatin1Char('/') + file.name))
            freed += file.size;
        else
            *complete = false;
    }
    // The folder goes only when nothing else is left in it.
    QDir().rmdir(uupsFolder);
    return freed;
}
