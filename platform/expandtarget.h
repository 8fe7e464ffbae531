#ifndef KILNWORTH_EXPANDTARGET_H
#define KILNWORTH_EXPANDTARGET_H

#include <QString>
#include <QStringList>

#include <memory>

// Where the pack expander writes: folders and files below one destination
// folder, reached without following a link (on Windows, any reparse point)
// at any step. Errors come back as the system's own text.
class ExpandTarget
{
public:
    ExpandTarget();
    ~ExpandTarget();
    ExpandTarget(const ExpandTarget &) = delete;
    ExpandTarget &operator=(const ExpandTarget &) = delete;

    // The destination folder, which must exist.
    bool open(const QString &destDir, QString *error);
    // Creates, where missing, the folders of parts below the destination;
    // refuses where one of them is a link or no folder.
    bool makeFolders(const QStringList &parts, QString *error);
    // Creates leaf in the folders of parts, replacing whatever holds that
    // name: a file or a link is removed itself (never what it points to), a
    // folder is refused. The run's script gets 0755 on POSIX, the rest 0644.
    bool createFile(const QStringList &parts, const QString &leaf, bool runScript, QString *error);
    bool write(const char *data, qint64 size, QString *error);
    bool closeFile(QString *error);
    // Closes and removes the file being written.
    void discardFile();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif
