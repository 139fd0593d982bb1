#pragma once
// The "Subtitles" editor: which subtitles the output carries (none, one of the file's streams or
// an added subtitle file), whether a stream is kept as a subtitle stream or burnt into the
// picture, the text encoding of added files, and for burnt subtitles their alignment, a
// vertical offset and a time shift. The burn box shows what the conversion will do
// (ItemJob::DecideSubtitles: an added file is always burnt, a format that cannot keep a text
// stream burns it, an output without video has none) and can be changed only where the output
// may do either. The choice lives in the item's subtitles manager; burnt subtitles are a
// subtitle mixer in the item's video edit stream (empty tag). Opening the editor shows the
// item's own choice and drawing settings.

#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include <cstdint>
#include <memory>

class QButtonGroup;

namespace Ui {
class SubtitlesSettingsWidget;
} // namespace Ui

namespace Velmora {

class SubtitlesSettingsWidget : public Converter::AbstractItemEditor
{
    Q_OBJECT

public:
    explicit SubtitlesSettingsWidget(QWidget* parent = nullptr);
    ~SubtitlesSettingsWidget() override;

    void SetEditorActive() override;
    void ResetEffects(const std::string& tag) override;
    void ResetToDefaults() override {}

    // Adds a subtitle file to the item's choices and chooses it; false (an error box says why,
    // nothing is added) when it cannot be used.
    bool AddSubtitleFile(const QString& path);
    // Selects the encoding entry whose name is `encoding` (letter case aside); nothing when none.
    void SetCurrentEncoding(const QString& encoding);
    int CountOfCheckedItems() const;

    Ui::SubtitlesSettingsWidget* Form() const { return m_ui.get(); }

signals:
    void currentSubtitlesChanged(uint32_t uid);
    void ExtractSubtitles(uint32_t uid, uint32_t streamReference);

protected:
    void changeEvent(QEvent* event) override;

private:
    void OnValueChanged();
    void OnAddSubtitle();
    void UpdateListWidgets();
    void RefillEncodingCombo();
    void RefillAligmentCombo();
    void UpdateControls(bool drawing, bool encoding);
    void ShowShiftDirection(double seconds);
    void LoadDrawingSettings();
    bool IsDrawn() const;
    void ShowBurnBox();

    std::unique_ptr<Ui::SubtitlesSettingsWidget> m_ui;
    QButtonGroup* m_choices = nullptr;
    uint32_t m_uid = 0;
    uint32_t m_streamReference = 4294967295u;
    bool m_burnAsked = false; // the user ticked the box for a stream that may stay a stream
};

} // namespace Velmora
