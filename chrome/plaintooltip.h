#ifndef KILNWORTH_PLAINTOOLTIP_H
#define KILNWORTH_PLAINTOOLTIP_H

#include <QString>

// A tooltip that shows text from the service, a pack or a run as it is:
// tooltips take text that looks like markup as markup, so it is escaped and
// marked as rich.
inline QString plainToolTip(const QString &text)
{
    return QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped());
}

#endif
