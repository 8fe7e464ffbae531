#include "chrome/fluenttitlebar.h"

#include "chrome/windowbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

FluentTitleBar::FluentTitleBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fluentTitleBar"));
    setFixedHeight(44);
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_Hover);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 0, 0);
    layout->setSpacing(0);

    titleLabel = new QLabel(QStringLiteral("Kilnworth"), this);
    titleLabel->setObjectName(QStringLiteral("titleBarText"));
    subtitleLabel = new QLabel(QStringLiteral("Official Windows Images"), this);
    subtitleLabel->setObjectName(QStringLiteral("titleBarSub"));
    minButton = new WindowButton(WindowButton::Minimize, tr("最小化"), this);
    maxButton = new WindowButton(WindowButton::Maximize, tr("最大化"), this);
    closeButton = new WindowButton(WindowButton::Close, tr("关闭"), this);

    // Centred at their own height: stretched to the bar's full 44 px the
    // labels would paint their background over the bar's bottom rule.
    layout->addWidget(titleLabel, 0, Qt::AlignVCenter);
    layout->addSpacing(10);
    layout->addWidget(subtitleLabel, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(minButton);
    layout->addWidget(maxButton);
    layout->addWidget(closeButton);

    connect(minButton, &QAbstractButton::clicked, this, &FluentTitleBar::minimizeRequested);
    connect(maxButton, &QAbstractButton::clicked, this, &FluentTitleBar::maximizeRequested);
    connect(closeButton, &QAbstractButton::clicked, this, &FluentTitleBar::closeRequested);
}

void FluentTitleBar::setMaximized(bool maximized)
{
    maxButton->setKind(WindowButton::Kind(WindowButton::Maximize + (maximized ? 1 : 0)));
    maxButton->setToolTip(maximized ? tr("向下还原") : tr("最大化"));
    maxButton->setAccessibleName(maxButton->toolTip());
}

QList<QRect> FluentTitleBar::buttonRects() const
{
    return { minButton->geometry(), maxButton->geometry(), closeButton->geometry() };
}

void FluentTitleBar::paintEvent(QPaintEvent *)
{
    // Lets the style sheet's background and bottom rule reach this widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
