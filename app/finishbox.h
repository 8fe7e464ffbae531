#ifndef KILNWORTH_FINISHBOX_H
#define KILNWORTH_FINISHBOX_H

#include <QObject>
#include <QString>

class IsoHasher;
class QWidget;

// The end of a successful job in the window: the ISO's SHA-256 computed off
// the GUI thread (with its own progress), then the "完成" box with the
// checksum, a button that copies it, and the offer to delete the downloaded
// UUP files, remembered as a choice.
class FinishBox : public QObject
{
    Q_OBJECT

public:
    FinishBox(QWidget *window, const QString &uupsFolder);

    // Hashes isoPath, then shows the box. An ISO that is not there (the
    // hand-off kept nothing to hash) gets the box at once.
    void present(const QString &isoPath);

    // The settings key of the remembered choice.
    static QString deleteUupsKey() { return QStringLiteral("deleteUupsAfterSuccess"); }

Q_SIGNALS:
    void statusChanged(QString stage, QString detail);
    void percentChanged(int percent);
    void logText(QString text);

private:
    void onHashed(const QString &hex, const QString &sumFile, const QString &error);
    void showBox(const QString &hex);

    QWidget *window = nullptr;
    IsoHasher *hasher = nullptr;
    QString uupsFolder;
    QString isoPath;
};

#endif
