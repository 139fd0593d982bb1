#pragma once

#include <QWidget>

namespace Velmora::Util {

// Hidden widget that lets the style sheet define named palette colours (as Qt properties)
// and applies them to the application palette once it is polished.
class StyledPalette : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor highlight READ Highlight WRITE SetHighlight)

public:
    explicit StyledPalette(QWidget* parent = nullptr);

    QColor Highlight() const { return m_highlight; }
    void SetHighlight(const QColor& color);

private:
    QColor m_highlight;
};

} // namespace Velmora::Util
