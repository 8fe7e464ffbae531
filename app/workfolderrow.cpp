/*
 * Keeps the job's work folder and what the row says about it in step. A picked or remembered
 * folder goes through WorkFolderRule::apply and the result is handed to the job, from which the
 * other methods read the current folder. refresh() then checks that folder again and starts
 * count(), which sums sizes on a worker thread and posts the figure back to the main thread.
 * useStartupFolder() only sets the folder, so refresh() has to follow before the row shows it. The
 * counting flags are touched on the main thread alone and need no lock.
 */
#include "app/workfolderrow.h"

#include "app/plainmessage.h"
#include "chrome/elidinglabel.h"
#include "client/job/jobfiles.h"
#include "client/job/keptuups.h"
#include "client/job/runfolderrules.h"
#include "client/job/isojob.h"
#include "client/job/workfolderrule.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QTimer>

namespace {

// Written by choose() and read by useStartupFolder(); under another name a folder remembered
// earlier would no longer be found.
const QString WorkDirectoryKey = QStringLiteral("workDirectory");

} // namespace

WorkFolderRow::WorkFolderRow(IsoJob *isoJob, QWidget *parent) : QWidget(parent), job(isoJob)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    label = new ElidingLabel(Qt::ElideMiddle);
    label->setObjectName(QStringLiteral("workFolder"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *browseButton = new QPushButton(tr("浏览…"));
    browseButton->setObjectName(QStringLiteral("browseWorkFolder"));
    browseButton->setAccessibleDescription(tr("选择工作目录"));
    emptyKeptButton = new QPushButton(tr("清空保留的文件"));
    emptyKeptButton->setObjectName(QStringLiteral("emptyKeptButton"));
    emptyKeptButton->setToolTip(tr("删除为其他构建、语言或版本保留的 UUP 文件"));
    emptyKeptButton->setAccessibleDescription(emptyKeptButton->toolTip());
    // Stays hidden until a finished count finds kept bytes.
    emptyKeptButton->hide();
    row->addWidget(label, 1);
    row->addWidget(emptyKeptButton, 0);
    row->addWidget(browseButton, 0);
    connect(browseButton, &QPushButton::clicked, this, &WorkFolderRow::onBrowse);
    connect(emptyKeptButton, &QPushButton::clicked, this, &WorkFolderRow::onEmptyKept);

    // The figure follows the download: counted again every few seconds
    // while a job runs, keeping the last figure on screen meanwhile.
    jobTimer = new QTimer(this);
    jobTimer->setInterval(4000);
    // The empty string tells count() to leave the label's text alone until the new figure is in.
    connect(jobTimer, &QTimer::timeout, this, [this]() { count(QString()); });
    // A running timer is not started again, since that would reset its interval: a job changing
    // state more often than every 4 seconds would then never be counted.
    connect(job, &IsoJob::stateChanged, this, [this](IsoJob::State state) {
        if (state == IsoJob::Idle)
            jobTimer->stop();
        else if (!jobTimer->isActive())
            jobTimer->start();
    });
}

void WorkFolderRow::onBrowse()
{
    const QString picked = QFileDialog::getExistingDirectory(this, tr("选择工作目录"), job->workDirectory(),
                                                             QFileDialog::ShowDirsOnly);
    if (!picked.isEmpty())
        choose(picked);
}

bool WorkFolderRow::choose(const QString &folder)
{
    // The problem is looked at before anything is stored, so a refused folder leaves the job, the
    // setting and the row as they were.
    const WorkFolderRule::Choice choice = WorkFolderRule::apply(folder, FolderEnvironment::current());
    if (!choice.problem.isEmpty()) {
        showPlainMessage(this, QMessageBox::Warning, tr("无法使用此工作目录"),
                         tr("%1\n\n%2").arg(choice.problem, QDir::toNativeSeparators(choice.path)));
        return false;
    }
    if (!choice.note.isEmpty())
        Q_EMIT logLine(tr("[提示] %1：%2\n").arg(choice.note, QDir::toNativeSeparators(choice.folder)));
    // The folder the rule returned is used, which may differ from the one passed in. The job gets
    // it before refresh(), which reads it back from there.
    job->setWorkDirectory(choice.folder);
    QSettings().setValue(WorkDirectoryKey, choice.folder);
    refresh();
    return true;
}

// The settings file may have been edited, or the folder replaced by a link
// since it was chosen.
void WorkFolderRow::useStartupFolder()
{
    const QString stored = QSettings().value(WorkDirectoryKey).toString();
    if (!stored.isEmpty()) {
        const WorkFolderRule::Choice choice = WorkFolderRule::apply(stored, FolderEnvironment::current());
        if (choice.problem.isEmpty()) {
            if (choice.note.isEmpty() && choice.folder != QDir::cleanPath(QDir::fromNativeSeparators(stored)))
                Q_EMIT logLine(tr("[提示] 记住的工作目录按实际路径使用：%1\n").arg(QDir::toNativeSeparators(choice.folder)));
            else if (!choice.note.isEmpty())
                Q_EMIT logLine(tr("[提示] %1：%2\n").arg(choice.note, QDir::toNativeSeparators(choice.folder)));
            job->setWorkDirectory(choice.folder);
            return;
        }
        Q_EMIT logLine(tr("[警告] 记住的工作目录无法使用（%1）：%2，改用默认工作目录\n")
                               .arg(choice.problem, QDir::toNativeSeparators(choice.path)));
    }
    // Reached with nothing remembered or with a remembered folder refused. The setting is not
    // rewritten here, so a refused folder is tried again at the next start.
    const WorkFolderRule::Choice fallback = WorkFolderRule::apply(JobFiles::workDirectory(), FolderEnvironment::current());
    if (!fallback.note.isEmpty())
        Q_EMIT logLine(tr("[提示] %1：%2\n").arg(fallback.note, QDir::toNativeSeparators(fallback.folder)));
    // A default that is refused stays as it is: the row shows why, and
    // every job in it is refused.
    job->setWorkDirectory(fallback.folder.isEmpty() ? JobFiles::workDirectory() : fallback.folder);
}

// The downloaded UUP files stay in the work folder after a job, several GB
// for a real build: the row says where it is and how much it holds.
void WorkFolderRow::refresh()
{
    const QString folder = job->workDirectory();
    const QString shown = QDir::toNativeSeparators(folder);
    const FolderEnvironment folders = FolderEnvironment::current();
    const QString problem = RunFolderRules::problem(folder, folders);
    if (!problem.isEmpty()) {
        // Both values go into one arg() call, so a %2 inside the path is not taken for a
        // placeholder.
        label->setText(tr("%1（%2，请另选）").arg(shown, problem));
        return;
    }
    // A default folder away from the program says why it is not beside it.
    const RunFolderRules::DefaultFolder standard =
            RunFolderRules::defaultFolder(QCoreApplication::applicationDirPath(), folders);
    const QString note = folder == standard.folder && !standard.besideProblem.isEmpty()
            ? tr("程序所在的文件夹不能用作工作目录（%1），已改用此文件夹").arg(standard.besideProblem)
            : QString();
    const auto withNote = [note](const QString &row) { return note.isEmpty() ? row : tr("%1。%2").arg(row, note); };
    count(withNote(tr("%1（正在统计占用空间…）").arg(shown)));
}

// Starts one background sum and returns at once; the label changes when the result arrives. A text
// passed in is shown meanwhile.
void WorkFolderRow::count(const QString &withoutFigure)
{
    const QString folder = job->workDirectory();
    const QString shown = QDir::toNativeSeparators(folder);
    if (!withoutFigure.isEmpty())
        label->setText(withoutFigure);
    // Checked here as well as in refresh(), because the timer calls count() directly.
    if (!RunFolderRules::problem(folder, FolderEnvironment::current()).isEmpty())
        return;
    if (counting) {
        countAgain = true; // the folder changed since that count began
        return;
    }
    const RunFolderRules::DefaultFolder standard =
            RunFolderRules::defaultFolder(QCoreApplication::applicationDirPath(), FolderEnvironment::current());
    // Built again here because the finished figure replaces the whole label text, including the
    // note refresh() put there.
    const QString note = folder == standard.folder && !standard.besideProblem.isEmpty()
            ? tr("程序所在的文件夹不能用作工作目录（%1），已改用此文件夹").arg(standard.besideProblem)
            : QString();
    const auto withNote = [note](const QString &row) { return note.isEmpty() ? row : tr("%1。%2").arg(row, note); };
    counting = true;
    // The row may be deleted while the thread runs. The worker only carries this pointer along
    // with copied values; it is tested on the main thread.
    QPointer<WorkFolderRow> row(this);
    QThread *counter = QThread::create([row, folder, shown, withNote]() {
        const qint64 bytes = JobFiles::folderContentSize(folder);
        const qint64 kept = JobFiles::folderContentSize(KeptUups::keptRoot(folder));
        // The application object as context queues this lambda to the main thread, where widgets
        // may be touched, and outlives the row.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [row, folder, shown, bytes, kept, withNote]() {
            if (!row)
                return; // closed meanwhile
            // Both flags are cleared before refresh() or count() is called below; with counting
            // still set, either would only ask for another count and none would start.
            row->counting = false;
            const bool again = row->countAgain;
            row->countAgain = false;
            if (row->job->workDirectory() != folder) {
                row->refresh(); // another folder chosen meanwhile: its own figure
                return;
            }
            if (again) {
                row->count(QString()); // changed meanwhile: counted again
                return;
            }
            // The switch is at 2^30 bytes: 1610612736 gives "1.50 GiB" and 536870912 gives "512.0
            // MiB", while one byte below the limit rounds to "1024.0 MiB".
            const auto sizeText = [](qint64 count) {
                return count >= (qint64(1) << 30) ? tr("%1 GiB").arg(QString::number(count / 1073741824.0, 'f', 2))
                                                  : tr("%1 MiB").arg(QString::number(count / 1048576.0, 'f', 1));
            };
            // What was set aside for other builds stays until the user
            // empties it here.
            if (kept > 0)
                row->label->setText(withNote(tr("%1（已占用 %2，其中为其他构建保留 %3）")
                                                     .arg(shown, sizeText(bytes), sizeText(kept))));
            else
                row->label->setText(withNote(tr("%1（已占用 %2）").arg(shown, sizeText(bytes))));
            row->emptyKeptButton->setVisible(kept > 0);
        });
    });
    // The thread object has no parent, so it outlives a closed row and deletes itself once
    // finished.
    connect(counter, &QThread::finished, counter, &QObject::deleteLater);
    counter->start();
}

void WorkFolderRow::onEmptyKept()
{
    const QString kept = KeptUups::keptRoot(job->workDirectory());
    if (job->state() != IsoJob::Idle) {
        showPlainMessage(this, QMessageBox::Information, tr("任务正在运行"), tr("请在任务结束后再清空保留的文件。"));
        return;
    }
    QMessageBox box(QMessageBox::Question, tr("清空保留的文件"),
                    tr("删除为其他构建、语言或版本保留的 UUP 文件？\n%1").arg(QDir::toNativeSeparators(kept)),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Plain text keeps characters in the path from being read as markup.
    box.setTextFormat(Qt::PlainText);
    // Enter alone keeps the files; any answer but Yes deletes nothing.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    // Removed without following any link inside it.
    if (!Platform::removeTree(kept))
        Q_EMIT logLine(tr("[警告] 未能完全删除保留的文件：%1\n").arg(QDir::toNativeSeparators(kept)));
    // Counted even after a partial removal, so the figure and the button follow what is left on
    // disk.
    refresh();
}
