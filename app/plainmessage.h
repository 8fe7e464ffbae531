#ifndef KILNWORTH_PLAINMESSAGE_H
#define KILNWORTH_PLAINMESSAGE_H

#include <QMessageBox>

// A message box whose text may come from the service, a pack or a run: shown
// as plain text, so that markup in it neither formats nor makes links.
inline void showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

#endif
