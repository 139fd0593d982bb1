#pragma once
// A label that keeps its full text, shows it elided to its width or wrapped whole, and reports
// a click. GUI thread only.

#include <QLabel>

namespace Velmora::Gui {

class ExtendedLabel : public QLabel
{
    Q_OBJECT
    // Settable from forms as well.
    Q_PROPERTY(QString originalText READ GetOriginalText WRITE SetOriginalText)
    Q_PROPERTY(int displayMode READ GetDisplayMode WRITE SetDisplayMode)

public:
    // How the full text is shown (displayMode).
    enum DisplayMode : int {
        Elided = 0,         // one line, elided at the elide mode's side
        ShowAllWrapped = 3, // the whole text, wrapped over as many lines as it takes
    };

    explicit ExtendedLabel(QWidget* parent = nullptr);

    void SetOriginalText(const QString& text);
    const QString& GetOriginalText() const { return m_originalText; }
    void SetElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode GetElideMode() const { return m_elideMode; }
    void SetDisplayMode(int mode);
    int GetDisplayMode() const { return m_displayMode; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateShownText();

    QString m_originalText;
    int m_displayMode = Elided;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    bool m_pressed = false;
};

} // namespace Velmora::Gui
