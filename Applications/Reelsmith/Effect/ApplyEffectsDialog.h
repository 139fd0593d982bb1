#pragma once
// The question asked when the user leaves an editor page or closes the editing window with
// changes that are not applied: Apply, Don't Apply, or close the dialog (no choice). The answer
// can be remembered (setting rememberedEffectAction); ForgetRememberedAnswer asks again.

#include <QDialog>

#include <functional>
#include <memory>

class Ui_ApplyEffectsDialog;

namespace Velmora::App {
class ISettingsManager;
} // namespace Velmora::App

class ApplyEffectsDialog : public QDialog
{
    Q_OBJECT

public:
    enum Answer {
        Apply = 0,
        DontApply = 1,
        NoChoice = 2
    };

    explicit ApplyEffectsDialog(QWidget* parent = nullptr);
    ~ApplyEffectsDialog() override;

    bool RememberChecked() const;
    bool IsNoChoice() const { return m_noChoice; }

    // Asks (or answers from the remembered choice) and stores a choice the user asked to remember.
    static Answer Ask(Velmora::App::ISettingsManager& settings);
    static bool HasRememberedAnswer(Velmora::App::ISettingsManager& settings);
    static void ForgetRememberedAnswer(Velmora::App::ISettingsManager& settings);

    // Tests: the number of dialogs run so far.
    static int ShownCount();

private slots:
    void OnApply();
    void OnDontApply();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_noChoice = true;
    std::unique_ptr<Ui_ApplyEffectsDialog> m_ui;
};
