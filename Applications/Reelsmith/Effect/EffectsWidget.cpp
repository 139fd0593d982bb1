/*
 * Maps effect ids to pages of a stacked widget and passes signals between the editors on those
 * pages and the panel's owner. The constructor fills the id-to-index map first, since
 * SetPageWidget and RegisterEditor ignore an id that has no index, and only then lets
 * InstallEditorPages place the editors. Two more maps hold the widget on each page and the editor
 * to drive, which need not be the same object. The remaining methods show pages, set button and
 * label states, and renew texts on a language change.
 */
#include "Applications/Reelsmith/Effect/EffectsWidget.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/SubtitlesSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkWidget.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"

#include "ui_EffectsWidget.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMetaMethod>

namespace Velmora {

namespace {

// The object name is how SetPageWidget finds the note to remove and changeEvent finds the notes to
// translate.
constexpr char kPlaceholderName[] = "effectPagePlaceholder";

// Connects `sender`'s signal to `receiver`'s signal when the sender declares it.
// The subtitles editor's choice of a row is told on as the panel's own signal.
void ForwardSubtitlesChoice(QObject* editor, EffectsWidget* panel)
{
    // The cast gives null for a null pointer or an editor of another class, so a caller may pass
    // whatever it has and only the subtitles editor is connected.
    if (auto* subtitles = qobject_cast<SubtitlesSettingsWidget*>(editor))
        QObject::connect(subtitles, &SubtitlesSettingsWidget::currentSubtitlesChanged, panel,
                         &EffectsWidget::SubtitlesIndexChanged);
}

} // namespace

EffectsWidget::EffectsWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_EffectsWidget>())
{
    m_ui->setupUi(this);
    // Two ids may name one page: watermark and captions both get the index of watermarkPage.
    const std::pair<const GUIEffectId*, QWidget*> pages[] = {
        {&GUI_EFFECT_ROTATE, m_ui->rotatePage},
        {&GUI_EFFECT_WATERMARK, m_ui->watermarkPage},
        {&GUI_EFFECT_CAPTIONS, m_ui->watermarkPage},
        {&GUI_EFFECT_ADJUST_COLORS, m_ui->adjustVideoPage},
        {&GUI_EFFECT_ADJUST_AUDIO, m_ui->adjustAudioPage},
        {&GUI_EFFECT_CROP, m_ui->cropPage},
        {&GUI_EFFECT_STABILIZER, m_ui->stabilizerPage},
        {&GUI_EFFECT_TRIM, m_ui->trimPage},
        {&GUI_EFFECT_SUBTITLES, m_ui->subtitlesPage},
        {&GUI_EFFECT_EFFECTS, m_ui->effectsPage},
    };
    QStackedWidget* stack = m_ui->effectSettingsStackedWidget;
    for (const auto& [id, page] : pages) {
        m_pages[*id] = stack->indexOf(page);
        // The shared watermark page comes up twice in this loop; the check keeps it from getting a
        // second note.
        if (!page->findChild<QLabel*>(kPlaceholderName, Qt::FindDirectChildrenOnly)) {
            auto* note = new QLabel(NotAvailableYetText(), page);
            note->setObjectName(kPlaceholderName);
            note->setAlignment(Qt::AlignCenter);
            page->layout()->addWidget(note);
        }
    }
    connect(m_ui->applyToAllCheckBox, &QCheckBox::toggled, this, &EffectsWidget::ApplyToAllWasTriggered);
    // The stored flags are cleared along with the label, so a later language change does not bring
    // the label back.
    connect(m_ui->rememberedAnswerLabel, &QLabel::linkActivated, this, [this] {
        ShowRememberedAnswer(false, false);
        emit AskAgainRequested();
    });

    // Must follow the loop above: without the indices in m_pages every page and editor handed in
    // would be dropped.
    InstallEditorPages(*this);

    stack->setCurrentIndex(0);
    m_ui->appliedEffectLabel->hide();
    m_ui->appliedEffectIcon->hide();
    m_ui->appliedEffectIcon->setPixmap(QIcon::fromTheme("checkmark").pixmap(16, 16));
}

// Defined here because the unique_ptr needs the complete Ui_EffectsWidget, which the header only
// forward-declares.
EffectsWidget::~EffectsWidget() = default;

// Replaces the page's note with the widget and connects the signals the panel passes on. An id
// without a page, or a null widget, changes nothing.
void EffectsWidget::SetPageWidget(const GUIEffectId& id, QWidget* widget)
{
    const int index = GetPageIndex(id);
    if (index < 0 || !widget)
        return;
    QWidget* page = m_ui->effectSettingsStackedWidget->widget(index);
    // Only direct children are searched, so a label inside an editor is not touched. If the note
    // is already gone this deletes null, which does nothing.
    delete page->findChild<QLabel*>(kPlaceholderName, Qt::FindDirectChildrenOnly);
    // Adding to the layout makes the page the widget's parent, and with that its owner.
    page->layout()->addWidget(widget);
    // The widget is recorded for each id that shares the index: one placed for
    // GUI_EFFECT_WATERMARK is also what GetPageWidget returns for GUI_EFFECT_CAPTIONS.
    for (const auto& [pageId, pageIndex] : m_pages) {
        if (pageIndex == index)
            m_pageWidgets[pageId] = widget;
    }
    ForwardSubtitlesChoice(widget, this);
    if (auto* watermark = qobject_cast<WatermarkWidget*>(widget)) {
        connect(watermark, &WatermarkWidget::CaptionsActivated, this, &EffectsWidget::CaptionsActivated);
        connect(watermark, &WatermarkWidget::ImageWatermarkActivated, this,
                &EffectsWidget::WatermarkActivated);
    }
}

// Call this after SetPageWidget for the same id. When the subtitles editor is itself the page
// widget, SetPageWidget has already connected it, and the comparison below skips a second
// connection that would emit SubtitlesIndexChanged twice per choice. Registering an id again
// replaces its editor.
void EffectsWidget::RegisterEditor(const GUIEffectId& id, Converter::AbstractItemEditor* editor)
{
    if (!editor || GetPageIndex(id) < 0)
        return;
    m_editors[id] = editor;
    // The subtitles editor may sit inside its page widget.
    if (id == GUI_EFFECT_SUBTITLES && GetPageWidget(id) != editor)
        ForwardSubtitlesChoice(editor, this);
}

Converter::AbstractItemEditor* EffectsWidget::GetEditor(const GUIEffectId& id) const
{
    const auto it = m_editors.find(id);
    return it == m_editors.end() ? nullptr : it->second;
}

std::set<GUIEffectId> EffectsWidget::GetEditorIds() const
{
    std::set<GUIEffectId> ids;
    for (const auto& entry : m_editors)
        ids.insert(entry.first);
    return ids;
}

QWidget* EffectsWidget::GetPageWidget(const GUIEffectId& id) const
{
    const auto it = m_pageWidgets.find(id);
    return it == m_pageWidgets.end() ? nullptr : it->second;
}

int EffectsWidget::GetPageIndex(const GUIEffectId& id) const
{
    const auto it = m_pages.find(id);
    return it == m_pages.end() ? -1 : it->second;
}

int EffectsWidget::GetCurrentPageIndex() const
{
    return m_ui->effectSettingsStackedWidget->currentIndex();
}

QToolButton* EffectsWidget::GetActionResetEffect() const
{
    return m_ui->effectResetButton;
}
QToolButton* EffectsWidget::GetActionApplyEffect() const
{
    return m_ui->effectApplyButton;
}
QToolButton* EffectsWidget::GetActionDone() const
{
    return m_ui->doneButton;
}
QCheckBox* EffectsWidget::GetApplyToAllCheckBox() const
{
    return m_ui->applyToAllCheckBox;
}

bool EffectsWidget::IsAppliedLabelShown() const
{
    // Reads the label's own flag, so the answer is right even while the panel is not on screen.
    return !m_ui->appliedEffectLabel->isHidden();
}

void EffectsWidget::ShowEffectSettings(const GUIEffectId& id)
{
    // GUI_EFFECT_NONE has no entry in m_pages, so it yields -1 and shows page 0.
    const int index = GetPageIndex(id);
    m_ui->effectSettingsStackedWidget->setCurrentIndex(index < 0 ? 0 : index);
}

void EffectsWidget::OnApplyActiveChanged(bool active)
{
    m_ui->effectApplyButton->setEnabled(active);
}

void EffectsWidget::OnResetActiveChanged(bool active)
{
    m_ui->effectResetButton->setEnabled(active);
}

void EffectsWidget::UpdateLabelState(bool applied)
{
    m_ui->appliedEffectLabel->setVisible(applied);
    m_ui->appliedEffectIcon->setVisible(applied);
}

void EffectsWidget::ToggleApplyToAllVisibility(bool visible)
{
    m_ui->applyToAllCheckBox->setVisible(visible);
}

QLabel* EffectsWidget::GetRememberedAnswerLabel() const
{
    return m_ui->rememberedAnswerLabel;
}

void EffectsWidget::ShowRememberedAnswer(bool remembered, bool apply)
{
    // Both values are kept so that changeEvent can build the text again in the new language.
    m_remembered = remembered;
    m_rememberedApply = apply;
    QLabel* label = m_ui->rememberedAnswerLabel;
    label->setVisible(remembered);
    // A hidden label keeps its old text; the next call that shows it writes a new one.
    if (!remembered)
        return;
    const QString what = apply ? tr("Unsaved changes are applied without asking.")
                               : tr("Unsaved changes are dropped without asking.");
    label->setText(what + " <a href=\"ask\">" + tr("Ask again") + "</a>");
}

void EffectsWidget::changeEvent(QEvent* event)
{
    // retranslateUi renews only the texts that come from the form. The remembered-answer text and
    // the placeholder notes are set in code, so they are renewed separately here.
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        ShowRememberedAnswer(m_remembered, m_rememberedApply);
        for (QLabel* note : findChildren<QLabel*>(kPlaceholderName))
            note->setText(NotAvailableYetText());
    }
    QWidget::changeEvent(event);
}

} // namespace Velmora
