#ifndef KILNWORTH_FLUENTTITLEBAR_H
#define KILNWORTH_FLUENTTITLEBAR_H

#include <QList>
#include <QRect>
#include <QWidget>

class QLabel;
class WindowButton;

// The window's own caption: product name, subtitle and the three caption
// buttons. It only reports requests; the window decides what they do, and
// the window's hit test makes the rest of the strip the system caption.
class FluentTitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit FluentTitleBar(QWidget *parent = nullptr);

    void setMaximized(bool maximized);
    QList<QRect> buttonRects() const;

Q_SIGNALS:
    void minimizeRequested();
    void maximizeRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *titleLabel = nullptr;
    QLabel *subtitleLabel = nullptr;
    WindowButton *minButton = nullptr;
    WindowButton *maxButton = nullptr;
    WindowButton *closeButton = nullptr;
};

#endif
