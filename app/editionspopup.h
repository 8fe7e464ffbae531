#ifndef KILNWORTH_EDITIONSPOPUP_H
#define KILNWORTH_EDITIONSPOPUP_H

#include <QFrame>
#include <QStringList>

class QCheckBox;
class QVBoxLayout;

// The editions one ISO holds besides the one chosen in the edition box:
// other base editions of the build, and the editions the conversion derives
// from them ("附加版本"). A popup of checks that closes on a click outside;
// every change is reported at once.
class EditionsPopup : public QFrame
{
    Q_OBJECT

public:
    // primary: the edition box's choice; bases: the build's other editions
    // in the service's order; build: its number, which decides what can be
    // derived.
    EditionsPopup(const QString &primary, const QStringList &bases, const QString &build,
                  const QStringList &basesChecked, const QStringList &extrasChecked, QWidget *parent = nullptr);

    QStringList checkedBases() const;
    QStringList checkedExtras() const;

Q_SIGNALS:
    void changed(QStringList bases, QStringList extras);

private:
    void fillExtras(const QStringList &checked);
    void report();

    QString primaryEdition;
    QString buildNumber;
    QList<QCheckBox *> baseChecks;
    QList<QCheckBox *> extraChecks;
    QVBoxLayout *extrasLayout = nullptr;
};

#endif
