#ifndef KILNWORTH_FLUENTTHEME_H
#define KILNWORTH_FLUENTTHEME_H

#include <QColor>
#include <QObject>

// The Windows accent colour and the application's dark style sheet built
// around it.
class FluentTheme : public QObject
{
    Q_OBJECT

public:
    explicit FluentTheme(QObject *parent = nullptr);

    QString styleSheet() const;
    QColor accentColor() const { return accent; }

    static QColor readAccentColor();
    // "rgba(r,g,b,a)" with the alpha given here (0-255) written as a fraction
    // with three decimals; the colour's own alpha is ignored.
    static QString cssRgba(const QColor &color, int alpha);

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void reload();

private:
    QColor accent;
};

#endif
