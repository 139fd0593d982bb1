/*
 * Turns the controls of the subtitle page into two pieces of state on the current item: the choice
 * held by its SubtitlesManager and, for burnt subtitles, a SettingsSubtitleMixer among the
 * untagged video effects. User changes end in OnValueChanged, which asks ItemJob::DecideSubtitles
 * through IsDrawn whether there is anything to draw, then removes the mixer or builds a new one
 * from the controls. SetEditorActive runs the other way: it rebuilds the radio buttons and loads
 * the controls with their signals blocked. m_burnAsked is an input to the decision, so it has to
 * be set before ShowBurnBox or IsDrawn is called.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/SubtitlesSettingsWidget.h"

#include "Applications/Reelsmith/Common/SubtitleFileCheck.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"
#include "ui_SubtitlesSettingsWidget.h"

#include "LoomToolbox/DialogService.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemJob.h"
#include "TuningSets/EffectSettings.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QRadioButton>

#include <cmath>

namespace Velmora {

using Proc::SettingsSubtitleDrawer;
using Proc::SettingsSubtitleMixer;

namespace {

// One row of the encoding box: `label` is only marked for translation here and translated when the
// box is filled, `name` becomes the item data and ends up in the manager's `encoding`.
struct EncodingChoice
{
    const char* label;
    const char* name;
};
// The first row has to stay the neutral one: ResetEffects selects index 0, and LoadDrawingSettings
// falls back to it when the manager's encoding matches no row.
const EncodingChoice kEncodings[] = {
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Auto"), ""},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "UTF-8"), "utf-8"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Windows-1251"), "cp1251"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget",
                       "Western European Languages with Euro (ISO-8859-15)"),
     "ISO-8859-15"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Central and Eastern European (Windows-1250)"),
     "Windows-1250"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget",
                       "Esperanto, Galician, Maltese, Turkish (ISO-8859-3)"),
     "ISO-8859-3"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Modern Greek (ISO-8859-7)"), "ISO-8859-7"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Turkish (ISO-8859-9)"), "ISO-8859-9"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Baltic (ISO-8859-13)"), "ISO-8859-13"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Hebrew charsets (ISO-8859-8)"), "ISO-8859-8"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Russian (KOI8-R)"), "KOI8-R"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Ukrainian, Belarusian (KOI8-U/RU)"), "KOI8-U"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Simplified Chinese charset (CP936)"), "CP936"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Traditional Chinese charset (BIG5)"), "BIG5"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Japanese charsets (SHIFT-JIS/CP932)"), "CP932"},
};

// One row of the alignment box with the pair of codes that OnValueChanged copies into the drawer
// and LoadDrawingSettings compares to find the row again.
struct AlignmentChoice
{
    const char* label;
    int horizontal;
    int vertical;
};
// Each row after the first changes one axis and leaves the other at 3, the code the default row
// uses for both. The pairs must stay distinct, because loading finds the row by its pair and the
// last match would win. Row 0 is also the fallback for a pair that is not listed.
const AlignmentChoice kAlignments[] = {
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Default"), 3, 3},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Top"), 3, 2},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Vertical center"), 3, 0},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Bottom"), 3, 1},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Left"), 1, 3},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Horizontal center"), 0, 3},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesSettingsWidget", "Right"), 2, 3},
};

// Translates at call time, so a refill after a language change gives the new texts. The width is
// in pixels of the combo's own font, and the middle is cut so that a charset name in brackets at
// the end stays readable.
QString Elided(const QComboBox* combo, const char* text, int width)
{
    return QFontMetrics(combo->font())
        .elidedText(QCoreApplication::translate("Velmora::SubtitlesSettingsWidget", text), Qt::ElideMiddle,
                    width);
}

} // namespace

SubtitlesSettingsWidget::SubtitlesSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui::SubtitlesSettingsWidget>())
    , m_choices(new QButtonGroup(this))
{
    m_ui->setupUi(this);
    m_classIds = {SettingsSubtitleMixer::CLASS_ID};
    m_ui->outputSubsInfo->setIcon(QIcon::fromTheme("dialog-information"));
    m_ui->addButton->setIcon(QIcon::fromTheme("list-add"));
    m_ui->addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The combos are filled before their signals are connected, and there is no item yet, so
    // nothing is written during construction.
    RefillEncodingCombo();
    RefillAligmentCombo();

    connect(m_ui->addButton, &QToolButton::clicked, this, &SubtitlesSettingsWidget::OnAddSubtitle);
    // The direction label is set here as well as on loading because OnValueChanged returns early
    // when there is no item.
    connect(m_ui->syncSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        ShowShiftDirection(v);
        OnValueChanged();
    });
    Converter::LinkSliderAndSpinBox(m_ui->verticalSlider, m_ui->verticalSpin, this,
                                    [this] { OnValueChanged(); });
    connect(m_ui->aligmentCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SubtitlesSettingsWidget::OnValueChanged);
    connect(m_ui->encodingCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SubtitlesSettingsWidget::OnValueChanged);
    // Records the user's wish before OnValueChanged asks for the decision. ShowBurnBox sets the
    // box with signals blocked, so a tick forced by the output format never lands in m_burnAsked
    // this way.
    connect(m_ui->burnCheckBox, &QCheckBox::toggled, this, [this](bool burn) {
        m_burnAsked = burn;
        OnValueChanged();
    });
    Converter::ShowToolTipOnClick(m_ui->outputSubsInfo);
    UpdateControls(false, false);
}

SubtitlesSettingsWidget::~SubtitlesSettingsWidget() = default;

void SubtitlesSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The refills clear both boxes, so the chosen rows are remembered first. The tables keep
        // their order in every language, so the same index still means the same entry.
        const int encoding = m_ui->encodingCombo->currentIndex();
        const int alignment = m_ui->aligmentCombo->currentIndex();
        m_ui->retranslateUi(this);
        RefillEncodingCombo();
        RefillAligmentCombo();
        // Without the blockers, restoring the rows would run OnValueChanged and rewrite the item's
        // effect just because the language changed.
        const QSignalBlocker blockEncoding(m_ui->encodingCombo);
        const QSignalBlocker blockAlignment(m_ui->aligmentCombo);
        m_ui->encodingCombo->setCurrentIndex(encoding);
        m_ui->aligmentCombo->setCurrentIndex(alignment);
        // This text is set from code and depends on the sign of the shift, so it is worked out
        // again in the new language.
        ShowShiftDirection(m_ui->syncSpin->value());
    }
    AbstractItemEditor::changeEvent(event);
}

void SubtitlesSettingsWidget::RefillEncodingCombo()
{
    // Clearing the box and adding its first entry both change the current index, which would
    // otherwise run OnValueChanged with a half-filled box. Afterwards the first row is current, so
    // a caller that wants another has to select it.
    const QSignalBlocker block(m_ui->encodingCombo);
    m_ui->encodingCombo->clear();
    for (const EncodingChoice& e : kEncodings)
        m_ui->encodingCombo->addItem(Elided(m_ui->encodingCombo, e.label, 240), QString::fromUtf8(e.name));
}

void SubtitlesSettingsWidget::RefillAligmentCombo()
{
    // Blocked for the same reason as the encoding box. The item data is the row number in
    // kAlignments, which OnValueChanged uses to look up the pair of codes.
    const QSignalBlocker block(m_ui->aligmentCombo);
    m_ui->aligmentCombo->clear();
    for (int i = 0; i < int(std::size(kAlignments)); ++i)
        m_ui->aligmentCombo->addItem(Elided(m_ui->aligmentCombo, kAlignments[i].label, 200), i);
}

// The two switches are independent: the first group only matters for burnt subtitles, while the
// encoding box follows what the manager says about the chosen subtitles.
void SubtitlesSettingsWidget::UpdateControls(bool drawing, bool encoding)
{
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->aligmentCombo), static_cast<QWidget*>(m_ui->syncSpin),
          static_cast<QWidget*>(m_ui->verticalSlider), static_cast<QWidget*>(m_ui->verticalSpin)})
        w->setEnabled(drawing);
    m_ui->encodingCombo->setEnabled(encoding);
}

// A shift of -0.5 shows "(Hastened)", 1.5 shows "(Delayed)" and exactly 0 leaves the label empty.
void SubtitlesSettingsWidget::ShowShiftDirection(double seconds)
{
    m_ui->hastLabel->setText(seconds < 0 ? tr("(Hastened)") : seconds > 0 ? tr("(Delayed)") : QString());
}

void SubtitlesSettingsWidget::SetCurrentEncoding(const QString& encoding)
{
    for (int i = 0; i < m_ui->encodingCombo->count(); ++i)
        if (m_ui->encodingCombo->itemData(i).toString().compare(encoding, Qt::CaseInsensitive) == 0) {
            // With signals unblocked, a change of row here runs OnValueChanged and writes to the
            // item. LoadDrawingSettings therefore calls this under its blocker.
            m_ui->encodingCombo->setCurrentIndex(i);
            return;
        }
}

// Looks at every radio button below this widget rather than at the button group, and adds 1 for
// each one that is checked.
int SubtitlesSettingsWidget::CountOfCheckedItems() const
{
    int checked = 0;
    for (const QRadioButton* button : findChildren<QRadioButton*>())
        checked += button->isChecked();
    return checked;
}

// False without an item. OnValueChanged dereferences the manager once this returns true, so a
// Burnt decision has to imply that the item has one.
bool SubtitlesSettingsWidget::IsDrawn() const
{
    return m_currentItem
        && ItemJob::DecideSubtitles(*m_currentItem, m_burnAsked).output == ItemJob::SubtitleOutput::Burnt;
}

// Shows the decision, not the wish: the tick is what DecideSubtitles returns for m_burnAsked, and
// the box is enabled only where the result may be chosen. The tooltip then gives the reason.
void SubtitlesSettingsWidget::ShowBurnBox()
{
    const ItemJob::SubtitleDecision decision =
        m_currentItem ? ItemJob::DecideSubtitles(*m_currentItem, m_burnAsked) : ItemJob::SubtitleDecision();
    const SubtitlesManager* manager = m_currentItem ? m_currentItem->GetSubtitlesManager() : nullptr;
    // Selector 0 counts as "no subtitles", so only an index above it is a choice.
    const bool chosen = manager && manager->GetCurrentIndexChecked() != 0;
    const bool external = chosen && manager->GetCurrent().kind == SubtitlesManager::Kind::External;
    // Setting the box unblocked would overwrite m_burnAsked with the decision. An added file, for
    // example, shows a tick while m_burnAsked may still be false, and that wish must survive a
    // later switch to a stream.
    const QSignalBlocker block(m_ui->burnCheckBox);
    m_ui->burnCheckBox->setChecked(decision.output == ItemJob::SubtitleOutput::Burnt);
    m_ui->burnCheckBox->setEnabled(decision.choosable);
    QString why;
    // The order of the tests matters. An added file is burnt too, so it is tested before the
    // general Burnt case, or it would get the message about the output format. The last branch is
    // left for subtitles that are kept and cannot be burnt.
    if (decision.choosable)
        why = tr("Draw the subtitles into the video instead of keeping them as a subtitle stream.");
    else if (!chosen)
        why = tr("Choose subtitles first.");
    else if (decision.output == ItemJob::SubtitleOutput::None)
        why = tr("The subtitles are left out: the output has no video, or its format can neither keep "
                 "nor draw them.");
    else if (external)
        why = tr("Added subtitle files are always drawn into the video.");
    else if (decision.output == ItemJob::SubtitleOutput::Burnt)
        why = tr("The output format cannot keep these subtitles as a subtitle stream: they are drawn "
                 "into the video.");
    else
        why = tr("These subtitles are pictures: they are kept as a subtitle stream.");
    m_ui->burnCheckBox->setToolTip(why);
}

// Deletes the old buttons at once, so it must not be called from a button's own toggled handler.
// OnValueChanged, which that handler runs, therefore leaves the list alone.
void SubtitlesSettingsWidget::UpdateListWidgets()
{
    // buttons() returns a list of its own, so taking buttons out of the group inside the loop does
    // not disturb the iteration.
    for (QAbstractButton* button : m_choices->buttons()) {
        m_choices->removeButton(button);
        delete button;
    }
    SubtitlesManager* manager = m_currentItem ? m_currentItem->GetSubtitlesManager() : nullptr;
    if (!manager)
        return;
    const auto& selectors = manager->GetSelectors();
    for (size_t i = 0; i < selectors.size(); ++i) {
        auto* button = new QRadioButton(QString::fromStdString(selectors[i].displayName), this);
        button->setFocusPolicy(Qt::NoFocus);
        // Checked before the handler is connected, so showing the current choice does not write it
        // back to the item.
        button->setChecked(i == manager->GetCurrentIndexChecked());
        m_choices->addButton(button, int(i));
        m_ui->streamsChBoxLayout->addWidget(button);
        // Picking another entry toggles two buttons, the old one off and the new one on, and only
        // the second may write. The manager is fetched at the time of the click, but the index is
        // captured, so the buttons have to be rebuilt whenever the selectors change.
        connect(button, &QRadioButton::toggled, this, [this, i](bool on) {
            SubtitlesManager* m = m_currentItem ? m_currentItem->GetSubtitlesManager() : nullptr;
            if (!on || !m)
                return;
            m->SetStreamChecked(i);
            OnValueChanged();
        });
    }
}

bool SubtitlesSettingsWidget::AddSubtitleFile(const QString& path)
{
    SubtitlesManager* manager = m_currentItem ? m_currentItem->GetSubtitlesManager() : nullptr;
    // The tests run from left to right: without a manager the file is not looked at, and the
    // manager is offered only a file that AcceptSubtitleFile has let through.
    if (!manager || !AcceptSubtitleFile(path, this) || !manager->AddExternalSubtitles(path.toStdString()))
        return false;
    // The list is rebuilt first so that the new file has its button, then OnValueChanged writes
    // the matching effect.
    UpdateListWidgets();
    OnValueChanged();
    return true;
}

void SubtitlesSettingsWidget::OnAddSubtitle()
{
    const QString path = Util::AskOpenFile(this, tr("Add subtitles"), QString(),
                                           tr("Subtitles (*.srt *.ass *.ssa *.sub *.vtt)"));
    if (!path.isEmpty())
        AddSubtitleFile(path);
}

// Writes the controls to the item and tells the listeners. It is safe to call repeatedly with the
// same values, since it replaces the whole mixer instead of editing the one in place.
void SubtitlesSettingsWidget::OnValueChanged()
{
    if (!m_currentItem)
        return;
    SubtitlesManager* manager = m_currentItem->GetSubtitlesManager();
    const bool canEncode = manager && manager->CanSelectEncoding();
    m_currentItem->UpdateSubtitlesSettings(); // what the conversion reads of the choice
    ShowBurnBox();
    // Nothing is to be drawn, so a mixer left from an earlier choice has to go. The base class
    // version is named on purpose: this class's own ResetEffects would also reset the subtitle
    // choice and the controls. The item's settings are refreshed again afterwards because its
    // effects have changed.
    if (!IsDrawn()) {
        AbstractItemEditor::ResetEffects({});
        m_currentItem->UpdateSubtitlesSettings();
        UpdateControls(false, canEncode);
        emit ItemChanged();
        emit currentSubtitlesChanged(m_uid);
        return;
    }
    const SubtitlesManager::SubtitleSelector& choice = manager->GetCurrent();
    manager->encoding = m_ui->encodingCombo->currentData().toString().toStdString();

    SettingsSubtitleDrawer drawer;
    // The spin box holds seconds and the drawer takes millionths, cut towards zero: 1.5 becomes
    // 1500000 and -0.25 becomes -250000. LoadDrawingSettings divides by the same factor.
    drawer.timeShift = avTime(std::trunc(m_ui->syncSpin->value() * 1000000.0));
    drawer.verticalOffset = m_ui->verticalSpin->value();
    const int alignment = m_ui->aligmentCombo->currentData().toInt();
    if (alignment >= 0 && alignment < int(std::size(kAlignments))) {
        drawer.horizontalAlign = kAlignments[alignment].horizontal;
        drawer.verticalAlign = kAlignments[alignment].vertical;
    }
    if (choice.kind == SubtitlesManager::Kind::External) {
        // An added file is named by its own path, has no stream position (-1) and is the one case
        // that passes the text encoding on.
        drawer.renderer = {choice.path, -1, manager->encoding};
    } else {
        // The renderer gets the position among the subtitle streams, not the id within the file.
        // With subtitle ids 2, 3 and 5, a choice of stream 3 gives position 1. It stays -1 when no
        // id matches.
        const ModelStreamInfoList subtitles = m_currentItem->GetSubtitleStreamsInfo();
        int position = -1;
        for (size_t i = 0; i < subtitles.size(); ++i)
            if (int(subtitles[i].streamId) == choice.streamIndex)
                position = int(i);
        drawer.renderer = {m_currentItem->GetInputPath(), position, {}};
    }
    // The kind is read back later: LoadDrawingSettings restores m_burnAsked from KIND_BURN_STREAM.
    auto mixer = std::make_shared<SettingsSubtitleMixer>(choice.kind == SubtitlesManager::Kind::External
                                                             ? SettingsSubtitleMixer::KIND_BURN_FILE
                                                             : SettingsSubtitleMixer::KIND_BURN_STREAM,
                                                         drawer);
    mixer->streamReference = choice.streamIndex;
    // Stored with the empty tag, which LoadDrawingSettings also searches with. The mixer has to be
    // in place before the item refreshes its subtitle settings.
    ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Video, mixer, {});
    m_currentItem->UpdateSubtitlesSettings();
    emit ItemChanged();
    emit currentSubtitlesChanged(m_uid);
    emit ChangeResetState(true);
    emit ChangeApplyState(true);
    UpdateControls(true, canEncode);
    m_streamReference = uint32_t(choice.streamIndex);
}

// Needs a current item, which SetEditorActive checks before calling. Fills the controls from the
// stored mixer, or from a default drawer when nothing is burnt.
void SubtitlesSettingsWidget::LoadDrawingSettings()
{
    // Each setter below would otherwise run OnValueChanged and overwrite the item with a mix of
    // its own values and those of the item shown before.
    const Converter::ChildSignalBlocker block(this);
    const SubtitlesManager* manager = m_currentItem->GetSubtitlesManager();
    auto mixer = std::dynamic_pointer_cast<SettingsSubtitleMixer>(
        ItemEffects::Find(*m_currentItem, SettingsSubtitleMixer::CLASS_ID, {}));
    const bool burnt = mixer && mixer->IsBurnt();
    // Set before ShowBurnBox, which feeds it to the decision. A mixer for an added file leaves it
    // false, because such a file is burnt without being asked for.
    m_burnAsked = mixer && mixer->kind == SettingsSubtitleMixer::KIND_BURN_STREAM;
    ShowBurnBox();
    const SettingsSubtitleDrawer drawer = burnt ? mixer->drawer : SettingsSubtitleDrawer();
    m_ui->syncSpin->setValue(drawer.timeShift / 1000000.0);
    ShowShiftDirection(m_ui->syncSpin->value());
    // Spin box and slider are both set by hand, since the link between them relies on the signals
    // that are blocked here.
    m_ui->verticalSpin->setValue(drawer.verticalOffset);
    m_ui->verticalSlider->setValue(drawer.verticalOffset);
    int alignment = 0;
    for (int i = 0; i < int(std::size(kAlignments)); ++i)
        if (kAlignments[i].horizontal == drawer.horizontalAlign
            && kAlignments[i].vertical == drawer.verticalAlign)
            alignment = i;
    m_ui->aligmentCombo->setCurrentIndex(alignment);
    // Selected first because SetCurrentEncoding changes nothing for an unknown name, which would
    // leave the previous item's encoding on show.
    m_ui->encodingCombo->setCurrentIndex(0);
    if (manager)
        SetCurrentEncoding(QString::fromStdString(manager->encoding));
}

void SubtitlesSettingsWidget::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    if (!m_currentItem)
        return;
    m_uid = m_currentItem->GetUid();
    // The order counts: LoadDrawingSettings restores m_burnAsked, and only then does IsDrawn give
    // the right answer for this item.
    UpdateListWidgets();
    LoadDrawingSettings();
    const SubtitlesManager* manager = m_currentItem->GetSubtitlesManager();
    const bool drawing = IsDrawn();
    UpdateControls(drawing, manager && manager->CanSelectEncoding());
    m_ui->outputSubsInfo->setToolTip(manager ? QString::fromStdString(manager->GetSoftSubToolTip())
                                             : QString());
    emit ChangeAppliedState(drawing);
    emit ChangeResetState(drawing);
}

// The tag is ignored because the mixer is stored with the empty one. Besides removing the effect,
// this puts the subtitle choice and the encoding back, so the item and the page both start afresh.
void SubtitlesSettingsWidget::ResetEffects(const std::string&)
{
    AbstractItemEditor::ResetEffects({});
    {
        // The inner scope ends the blocking before UpdateListWidgets deletes and creates child
        // buttons.
        const Converter::ChildSignalBlocker block(this);
        m_ui->encodingCombo->setCurrentIndex(0);
        m_ui->aligmentCombo->setCurrentIndex(0);
        m_ui->verticalSpin->setValue(0);
        m_ui->verticalSlider->setValue(0);
        m_ui->syncSpin->setValue(0.0);
        // Cleared by hand, because the box's own handler does not run while signals are blocked.
        // ShowBurnBox below then brings the box into line.
        m_burnAsked = false;
        ShowShiftDirection(0.0);
        if (SubtitlesManager* manager = m_currentItem ? m_currentItem->GetSubtitlesManager() : nullptr) {
            manager->ResetCurrent();
            manager->encoding = SubtitlesManager::DEFAULT_ENCODING;
            m_currentItem->UpdateSubtitlesSettings();
        }
    }
    // Runs after ResetCurrent so that the checked button is the choice the manager has gone back
    // to.
    UpdateListWidgets();
    ShowBurnBox();
    UpdateControls(false, false);
    emit ChangeAppliedState(false);
    emit ChangeResetState(false);
    emit ChangeApplyState(true);
}

} // namespace Velmora
