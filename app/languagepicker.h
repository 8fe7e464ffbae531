#ifndef KILNWORTH_LANGUAGEPICKER_H
#define KILNWORTH_LANGUAGEPICKER_H

#include <QWidget>

class FluentCombo;
class QLabel;

// The interface language choice in the window's header: follow the system,
// Chinese or English. The choice is remembered and used from the next start;
// a note says so once the user changed it.
class LanguagePicker : public QWidget
{
    Q_OBJECT

public:
    explicit LanguagePicker(QWidget *parent = nullptr);

private slots:
    void onChosen();

private:
    FluentCombo *combo = nullptr;
    QLabel *note = nullptr;
    QString choiceAtStart;
};

#endif
