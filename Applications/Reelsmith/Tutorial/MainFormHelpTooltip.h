#pragma once

#include <QWidget>

#include <memory>

namespace Velmora::Converter {

// The small hint the main window shows once under its help button. Its close button hides it, a
// press anywhere else in the window hides it too, and a click on its text asks for the tutorial.
class MainFormHelpTooltip : public QWidget
{
    Q_OBJECT

public:
    explicit MainFormHelpTooltip(QWidget* parent = nullptr);
    ~MainFormHelpTooltip() override;

    void Retranslate();
    // Beside: one line in the window's top bar, level with the help button and clear of the
    // file list (no arrow); otherwise under the button with an arrow pointing up to it.
    void SetBeside(bool beside);

signals:
    // The user clicked the hint's text.
    void TextClicked();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct UI;
    std::unique_ptr<UI> m_ui;
};

} // namespace Velmora::Converter
