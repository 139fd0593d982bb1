#pragma once

#include "Applications/Reelsmith/Widgets/DropDownButton.h"

#include <QLabel>

namespace Velmora::Converter {

// A label that keeps a full text and shows it elided to its width.
class ElidingTextLabel : public QLabel
{
    Q_OBJECT
    // The forms (.ui files) set the full text through this property.
    Q_PROPERTY(QString originalText READ GetOriginalText WRITE SetOriginalText)

public:
    explicit ElidingTextLabel(QWidget* parent = nullptr);

    void SetOriginalText(const QString& text);
    const QString& GetOriginalText() const { return m_originalText; }
    void SetElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode GetElideMode() const { return m_elideMode; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateShownText();

    QString m_originalText;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};

// A drop-down button laid out like a combo box: icon label, elided text label, arrow label.
class ComboBoxButton : public DropDownButton
{
    Q_OBJECT

public:
    explicit ComboBoxButton(QWidget* parent = nullptr);
    ~ComboBoxButton() override;

    void SetButtonText(const QString& text);
    QString GetButtonText() const;
    void SetTextElideMode(Qt::TextElideMode mode);

private:
    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora::Converter
