/*
 * Collects colours from the style sheet's property setters and merges them into the application
 * palette. The first setter queues one Apply, and later ones before it runs only add their
 * colours.
 */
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
    // Polishing applies the sheet now, since a widget that is never shown would not get it; the
    // object name must already be set for the sheet's selector to match.
    ensurePolished();
}

void StyledPalette::Set(QPalette::ColorRole role, const QColor& color)
{
    if (!color.isValid())
        return;
    m_colors.insert(role, color);
    ScheduleApply();
}

void StyledPalette::SetDisabledText(const QColor& color)
{
    if (!color.isValid())
        return;
    m_disabledText = color;
    ScheduleApply();
}

void StyledPalette::ScheduleApply()
{
    if (m_applyPending)
        return;
    m_applyPending = true;
    QMetaObject::invokeMethod(this, &StyledPalette::Apply, Qt::QueuedConnection);
}

void StyledPalette::Apply()
{
    m_applyPending = false;
    if (m_colors.isEmpty() && !m_disabledText.isValid())
        return;
    QPalette palette = QApplication::palette();
    for (auto it = m_colors.cbegin(); it != m_colors.cend(); ++it)
        palette.setColor(it.key(), it.value());
    // Comes after the loop, whose setColor writes all colour groups and would overwrite the
    // disabled texts.
    if (m_disabledText.isValid()) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, m_disabledText);
    }
    // Setting a palette notifies widgets throughout the application, so an unchanged one is
    // skipped.
    if (palette != QApplication::palette())
        QApplication::setPalette(palette);
}

} // namespace Velmora::Util
