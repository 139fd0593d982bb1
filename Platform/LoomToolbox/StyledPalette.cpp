#include "StyledPalette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace Velmora::Util {

StyledPalette::StyledPalette(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("StyledPalette");
    setAttribute(Qt::WA_DontShowOnScreen);
    ensurePolished();
}

void StyledPalette::SetHighlight(const QColor& color)
{
    m_highlight = color;
    if (!color.isValid())
        return;
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, color);
    QApplication::setPalette(palette);
}

} // namespace Velmora::Util
