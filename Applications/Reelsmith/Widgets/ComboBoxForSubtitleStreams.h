#pragma once
// The subtitle picker of a file-list row: a drop-down button showing the embedded subtitle
// choice and the pop-up panel that lists the item's subtitle choices (from its subtitles
// manager), adds external subtitle files, picks the text encoding and applies to all items.
// Every change is reported at once.

#include "ComboBoxButton.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class Ui_SubtitlesPanel;

namespace Velmora {

class SubtitlesManager;

// `text` shortened in the middle to at most `width` pixels in `font`.
QString textElider(int width, const QString& text, const QFont& font);

class SubtitlesPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SubtitlesPanel(QWidget* parent = nullptr);
    ~SubtitlesPanel() override;

    void SetSubtitleManager(SubtitlesManager* manager);
    SubtitlesManager* GetSubtitleManager() const { return m_manager; }
    void RefillEncodingCombo();
    QString getSelectedItem() const;

    QComboBox* GetEncodingCombo() const;
    QWidget* GetInfoButton() const;
    QWidget* GetApplyToAllBox() const;
    // The choices' buttons, in the manager's order (tests).
    QList<QWidget*> GetChoiceButtons() const;

public slots:
    void OnEncodingChanged(int index);
    void onAddSubtitle();

signals:
    void subtitlesChanged();
    void hiding();
    // The save button of the file's subtitle stream `streamIndex` (its container index) was
    // pressed; the choice of what the output embeds is left as it was.
    void ExtractSubtitles(int streamIndex);
    void ApplySubtitlesToAll();

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FillChoices();
    void OnSelectionChanged();
    void OnExtractRequested(int streamIndex);

    SubtitlesManager* m_manager = nullptr;
    Ui_SubtitlesPanel* m_ui;
    // The choices' radio buttons, made from the manager.
    QButtonGroup* m_choices = nullptr;
    // What the choice buttons were last built from.
    const SubtitlesManager* m_filledFor = nullptr;
    QStringList m_filledNames;
};

class ComboBoxForSubtitleStreams : public Converter::ComboBoxButton
{
    Q_OBJECT

public:
    explicit ComboBoxForSubtitleStreams(QWidget* parent = nullptr);
    ~ComboBoxForSubtitleStreams() override;

    void SetSubtitleManager(SubtitlesManager* manager);
    void SetSubtitlesEnabled(bool enabled);
    void HideDropDown();
    void OnSubtitlesChanged();
    // Back to the state of a new button (the row shows another item now); the panel goes.
    void Reset();

    // The pop-up panel, built on first use (a long list builds none until one is opened).
    SubtitlesPanel* GetPanel();

signals:
    void onPopupShown();
    void subtitlesChanged();
    void ExtractSubtitles(int streamIndex);
    void ApplySubtitlesToAll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SubtitlesPanel* m_panel = nullptr;
    SubtitlesManager* m_manager = nullptr;
    bool m_subtitlesEnabled = false;
};

} // namespace Velmora
