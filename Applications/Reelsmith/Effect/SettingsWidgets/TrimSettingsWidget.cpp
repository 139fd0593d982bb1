/*
 * Connects the page shown while trimming with two panels: the lossless saver, whose requests are
 * passed on as signals of this class, and the cut settings panel, which is shared through a
 * process-wide holder. The constructor puts its panel into the holder in place of an older page's,
 * and the destructor takes it out of the widget tree and empties the holder if it still has that
 * panel. Lossy flags and progress come in from outside and are handed to the saver.
 * DescribeLosslessPlan stands apart and only turns a cut plan into text.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"

#include "Applications/Reelsmith/Cut/Details/CutSettingsPanel.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/ItemLosslessSaverWidget.h"

#include "ui_TrimSettingsWidget.h"

#include "LoomToolbox/MediaTime.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>

namespace Velmora {

namespace {

// The cut settings panel the player's control panel takes. Released with its page or when the
// application quits, so no widget outlives the application object.
std::shared_ptr<Converter::Details::CutSettingsPanel>& HeldSettingsPanel()
{
    // Returned by reference so that callers can replace or reset the one shared pointer, not just
    // a copy of it.
    static std::shared_ptr<Converter::Details::CutSettingsPanel> panel;
    return panel;
}

void ReleaseOnQuit()
{
    static bool connected = false;
    // Without an application object it returns with the flag still false, so the next page tries
    // again. Once connected, later pages add no second handler.
    if (connected || !QCoreApplication::instance())
        return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { HeldSettingsPanel().reset(); });
}

} // namespace

TrimSettingsWidget::TrimSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_TrimSettingsWidget>())
{
    m_ui->setupUi(this);
    // Texts set from code are not covered by setupUi, so they are filled in here and again on a
    // language change.
    SetPanelTexts();
    Converter::ItemLosslessSaverWidget* saver = m_ui->itemLosslessSaverWidget;
    // Saving and clearing start disabled; OnLossyFlagsChanged later passes the item's state to the
    // saver.
    saver->SetLosslessSaveEnabled(false);
    saver->SetClearAllEffectsEnabled(false);
    connect(saver, &Converter::ItemLosslessSaverWidget::LosslessSaveRequested, this,
            &TrimSettingsWidget::LosslessCutRequested);
    connect(saver, &Converter::ItemLosslessSaverWidget::LosslessSaveAborted, this,
            &TrimSettingsWidget::LosslessCutAborted);
    connect(saver, &Converter::ItemLosslessSaverWidget::ClearAllEffectsRequested, this,
            [this] { emit CurrentEditorsEffectsRequested(GUI_EFFECT_TRIM); });
    // The holder owns the panel: the page takes it out of its widget tree before it goes.
    m_settingsPanel = m_ui->settingsPanel;
    // Replaces the panel of an earlier page. If nobody else holds that one it is deleted here, and
    // the earlier page's QPointer turns null.
    HeldSettingsPanel() = std::shared_ptr<Converter::Details::CutSettingsPanel>(
        m_ui->settingsPanel, [](Converter::Details::CutSettingsPanel* w) { delete w; });
    ReleaseOnQuit();
}

TrimSettingsWidget::~TrimSettingsWidget()
{
    // The QPointer is null when the panel has already been deleted, for example on quit, and then
    // nothing is left to hand back.
    if (!m_settingsPanel)
        return;
    Converter::Details::CutSettingsPanel* panel = m_settingsPanel;
    // A QWidget deletes its children, so the panel has to lose its parent before this page is
    // destroyed. Otherwise it would be deleted once by the page and once by the shared pointer.
    panel->setParent(nullptr);
    // A newer page may have put its own panel into the holder, and that one must stay. Whoever
    // else holds a copy of the pointer keeps this panel alive beyond the page.
    if (HeldSettingsPanel().get() == panel)
        HeldSettingsPanel().reset();
}

std::shared_ptr<Converter::Adapters::ICutSettingsView> TrimSettingsWidget::GetSettingsPanel()
{
    return HeldSettingsPanel();
}

QString TrimSettingsWidget::DescribeLosslessPlan(const Media::LosslessTrimPlan& plan)
{
    // The limit applies to the saved parts and to the changed cuts separately. With 15 parts, 12
    // are listed and the line after them reads "and 3 more parts".
    constexpr int kShown = 12;
    const auto time = [](int64_t us) { return Util::AvTimeToQTime(us).toString("h:mm:ss.zzz"); };
    const auto span = [&](int64_t from, int64_t to) { return QString("%1 – %2").arg(time(from), time(to)); };
    QStringList lines;
    lines << tr("The file is cut at key frames. These parts will be saved:");
    int shown = 0;
    for (const Media::KeepInterval& part : plan.written)
        if (++shown <= kShown)
            lines << span(part.start, part.end);
    if (shown > kShown)
        lines << (shown - kShown == 1 ? tr("and 1 more part") : tr("and %1 more parts").arg(shown - kShown));
    QStringList changed;
    int changes = 0;
    for (const Media::LosslessCut& cut : plan.cuts) {
        // The order in the condition matters: a kept cut is skipped before the counter goes up,
        // while a changed cut beyond the limit is still counted. With 14 changed cuts, 12 are
        // described and 2 go into the closing line.
        if (cut.fate == Media::LosslessCut::Fate::Kept || ++changes > kShown)
            continue;
        if (cut.fate == Media::LosslessCut::Fate::Shrunk)
            changed << tr("The cut %1 shrinks to %2.")
                           .arg(span(cut.chosenStart, cut.chosenEnd), span(cut.writtenStart, cut.writtenEnd));
        else
            changed << tr("The cut %1 vanishes: no key frame falls inside it.")
                           .arg(span(cut.chosenStart, cut.chosenEnd));
    }
    if (changes > kShown)
        changed << (changes - kShown == 1
                        ? tr("and 1 more cut that shrinks or vanishes")
                        : tr("and %1 more cuts that shrink or vanish").arg(changes - kShown));
    // Nothing was added, so no cut shrinks or vanishes. The empty string puts a blank line between
    // the parts and this statement.
    if (changed.isEmpty())
        lines << QString() << tr("Every cut is removed as chosen.");
    else
        lines << QString() << changed;
    return lines.join('\n');
}

// Null once the panel has been deleted, so the result has to be checked.
Converter::Details::CutSettingsPanel* TrimSettingsWidget::GetCutSettingsPanel() const
{
    return m_settingsPanel;
}

Converter::ItemLosslessSaverWidget* TrimSettingsWidget::GetLosslessSaver() const
{
    return m_ui->itemLosslessSaverWidget;
}

void TrimSettingsWidget::SetPanelTexts()
{
    Converter::ItemLosslessSaverWidget* saver = m_ui->itemLosslessSaverWidget;
    saver->SetTextToolTip(tr("<b>Cut without converting</b>"),
                          tr("Need to quickly cut the source file without changing<br> its parameters? Click "
                             "\"Save without converting\"!"),
                          "losslessCutToolTip", "dont_show_lossless_cut_tooltip");
    saver->SetClearAllEffectsToolTip(
        tr("<b>Reset applied tools</b><br>Press to reset currently applied tools and "
           "to enable saving the trimmed fragment without converting"));
    saver->SetTextQuestionMarkToolTip(tr(
        "Lossless trim is only available for<br>files encoded with H.264 and "
        "audio files<br> with no changes applied except trim itself.<br>It cuts at key frames, so the kept "
        "parts<br>may run a little longer than chosen."));
}

void TrimSettingsWidget::SetCutControlsEnabled(bool enabled)
{
    // Acts on the panel in the holder, which belongs to the newest page and need not be this
    // page's own. The local copy keeps it alive during the call.
    if (const auto panel = HeldSettingsPanel())
        panel->setEnabled(enabled);
}

void TrimSettingsWidget::OnLossyFlagsChanged(Velmora::Proc::LossyFlags flags, bool cutEffective)
{
    // Any one of the three flags blocks the save, and so does a cut without effect, even when no
    // flag is set. The flags are passed along as well, so the saver gets more than the yes or no.
    const bool blocked =
        (flags & (LOSSY_NOT_POSSIBLE | LOSSY_NO_PRESET | LOSSY_CUT_NOT_KEPT)) || !cutEffective;
    m_ui->itemLosslessSaverWidget->FollowLossyFlags(blocked, flags);
}

void TrimSettingsWidget::ShowLosslessCutTooltip()
{
    if (isVisible())
        m_ui->itemLosslessSaverWidget->ShowToolTip();
}

void TrimSettingsWidget::ShowResetEffectsForItemAlertBox(const QString& text)
{
    // Every answer other than Cancel counts as agreement to clear the effects.
    if (m_ui->itemLosslessSaverWidget->ShowAlertBox(text) != QMessageBox::Cancel)
        emit ClearEffectsRequested();
}

// Takes a copy of the button states when a save starts and puts it back when it ends, so changes
// made through the slots in between are dropped. The calls have to come in pairs: an end without a
// start brings back the last copy, or all false at first.
void TrimSettingsWidget::UpdateLosslessCutProgressStatus(bool inProgress)
{
    m_ui->itemLosslessSaverWidget->SetProgressEnabled(inProgress);
    if (inProgress)
        m_savedControls = m_controls;
    else
        m_controls = m_savedControls;
}

void TrimSettingsWidget::UpdateLosslessCutProgress(const Velmora::Progress& progress)
{
    m_ui->itemLosslessSaverWidget->SetProgress(progress);
}

void TrimSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        SetPanelTexts();
    }
    QWidget::changeEvent(event);
}

} // namespace Velmora
