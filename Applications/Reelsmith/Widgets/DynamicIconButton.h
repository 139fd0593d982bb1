#pragma once

#include "Applications/Reelsmith/Common/Progress.h"
#include "Velmora/Pointers.h"

#include <QColor>
#include <QPushButton>

namespace Velmora {

// Clamps a value to [low, high]; a NaN comes back unchanged.
template <class T>
T Saturate(T value, T low, T high)
{
    if (value < low)
        return low;
    if (high < value)
        return high;
    return value;
}

// A push button that swaps among four icons (normal, hovered, pressed, disabled) given as
// resource paths through properties.
class DynamicIconButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString iconNormal READ GetIconNormal WRITE SetIconNormal)
    Q_PROPERTY(QString iconHovered READ GetIconHovered WRITE SetIconHovered)
    Q_PROPERTY(QString iconPressed READ GetIconPressed WRITE SetIconPressed)
    Q_PROPERTY(QString iconDisabled READ GetIconDisabled WRITE SetIconDisabled)

public:
    explicit DynamicIconButton(QWidget* parent = nullptr);
    DynamicIconButton(const QString& text, QWidget* parent = nullptr);
    ~DynamicIconButton() override;

    QString GetIconNormal() const;
    QString GetIconHovered() const;
    QString GetIconPressed() const;
    QString GetIconDisabled() const;
    void SetIconNormal(const QString& path);
    void SetIconHovered(const QString& path);
    void SetIconPressed(const QString& path);
    void SetIconDisabled(const QString& path);

    // Which of the four icons is shown: 0 normal, 1 hovered, 2 pressed, 3 disabled.
    int GetCurrentIconIndex() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

// A dynamic-icon button with a progress mode: it paints a bar with a percentage over itself,
// ignores clicks and shows a cancel button at its right edge.
class ProgressButton : public DynamicIconButton
{
    Q_OBJECT
    Q_PROPERTY(
        QColor backgroundColor READ GetBackgroundColor WRITE SetBackgroundColor NOTIFY BackgroundColorChanged)
    Q_PROPERTY(QColor progressLineColor READ GetProgressLineColor WRITE SetProgressLineColor NOTIFY
                   ProgressLineColorChanged)
    Q_PROPERTY(QColor textColor READ GetTextColor WRITE SetTextColor NOTIFY TextColorChanged)
    Q_PROPERTY(QString progressFont READ GetProgressFont WRITE SetProgressFont NOTIFY ProgressFontChanged)

public:
    explicit ProgressButton(QWidget* parent = nullptr);
    ProgressButton(const QString& text, QWidget* parent = nullptr);
    ~ProgressButton() override;

    QColor GetBackgroundColor() const;
    QColor GetProgressLineColor() const;
    QColor GetTextColor() const;
    QString GetProgressFont() const;
    void SetBackgroundColor(const QColor& color);
    void SetProgressLineColor(const QColor& color);
    void SetTextColor(const QColor& color);
    void SetProgressFont(const QString& font);

    bool IsProgressEnabled() const;
    int GetProgress() const;
    // Width in pixels of the filled part of the bar for the current progress.
    int GetFilledWidth() const;

public slots:
    void SetProgressEnabled(bool enabled);
    void SetProgress(const Velmora::Progress& progress);

signals:
    void BackgroundColorChanged(QColor color);
    void ProgressLineColorChanged(QColor color);
    void TextColorChanged(QColor color);
    void ProgressFontChanged(QString font);
    void Canceled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora
