#pragma once
// A button of the effect tool bar: a checkable push button with a small indicator picture in one
// corner that marks the effect as applied. The pictures and their place come from the style
// sheet (properties indicatorIcon, indicatorIconChecked, indicatorAlignment).

#include "Velmora/Pointers.h"

#include <QPushButton>
#include <QString>

namespace Velmora::Converter {

class EffectsToolBarButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment indicatorAlignment READ GetIndicatorAlignment WRITE SetIndicatorAlignment)
    Q_PROPERTY(QString indicatorIcon READ GetIndicatorIcon WRITE SetIndicatorIcon)
    Q_PROPERTY(QString indicatorIconChecked READ GetIndicatorIconChecked WRITE SetIndicatorIconChecked)

public:
    explicit EffectsToolBarButton(QWidget* parent = nullptr);
    ~EffectsToolBarButton() override;

    void SetEffectsIndicatorVisible(bool visible);
    bool IsEffectsIndicatorVisible() const;

    Qt::Alignment GetIndicatorAlignment() const;
    void SetIndicatorAlignment(Qt::Alignment alignment);
    QString GetIndicatorIcon() const;
    void SetIndicatorIcon(const QString& path);
    QString GetIndicatorIconChecked() const;
    void SetIndicatorIconChecked(const QString& path);

private:
    void ShowPixmap(bool checked);

    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora::Converter
