/*
 * Lets the user pick a subtitle choice, its text encoding and extra subtitle files in a pop-up,
 * and shows the pick on a button. Panel and button keep only a pointer to a SubtitlesManager,
 * which holds the choices, the checked one and the encoding. The panel writes user input to the
 * manager and then emits subtitlesChanged; the button forwards that signal and rebuilds its text
 * from the manager. Calling SetSubtitleManager again with the same manager serves as a refresh.
 * Nothing here deletes the manager, so it has to stay alive until it is replaced or Reset is
 * called.
 */
#include "ComboBoxForSubtitleStreams.h"
#include "Applications/Reelsmith/Common/SubtitleFileCheck.h"

#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/Formatters.h"
#include "TranscodeBase/SubtitlesManager.h"
#include "ui_SubtitlesPanel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

namespace Velmora {
namespace {

// The label is shown through tr, while the value is stored as item data and written to the
// manager's encoding. The same value is used to find the manager's encoding in the combo, so the
// spelling has to match exactly.
struct EncodingEntry
{
    const char* label;
    const char* value;
};

const EncodingEntry ENCODINGS[] = {
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Auto"), ""},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "UTF-8"), "utf-8"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Windows-1251"), "cp1251"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Western European Languages with Euro (ISO-8859-15)"),
     "ISO-8859-15"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Central and Eastern European (Windows-1250)"),
     "Windows-1250"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Esperanto, Galician, Maltese, Turkish (ISO-8859-3)"),
     "ISO-8859-3"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Modern Greek (ISO-8859-7)"), "ISO-8859-7"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Turkish (ISO-8859-9)"), "ISO-8859-9"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Baltic (ISO-8859-13)"), "ISO-8859-13"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Hebrew charsets (ISO-8859-8)"), "ISO-8859-8"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Russian (KOI8-R)"), "KOI8-R"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Ukrainian, Belarusian (KOI8-U/RU)"), "KOI8-U"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Simplified Chinese charset (CP936)"), "CP936"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Traditional Chinese charset (BIG5)"), "BIG5"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Japanese charsets (SHIFT-JIS/CP932)"), "CP932"},
};

} // namespace

QString textElider(int width, const QString& text, const QFont& font)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width);
}

SubtitlesPanel::SubtitlesPanel(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_SubtitlesPanel)
{
    m_ui->setupUi(this);
    m_choices = new QButtonGroup(this);
    setWindowFlags(Qt::Popup);
    RefillEncodingCombo();
    m_ui->encodingCombo->setEnabled(false);
    // activated is emitted only when the user picks an entry, so refilling the combo or calling
    // setCurrentIndex does not write to the manager's encoding.
    connect(m_ui->encodingCombo, qOverload<int>(&QComboBox::activated), this,
            &SubtitlesPanel::OnEncodingChanged);
    connect(m_ui->addButton, &QToolButton::clicked, this, &SubtitlesPanel::onAddSubtitle);
    connect(m_ui->outputSubsInfo, &QPushButton::clicked, this, [this] {
        QToolTip::showText(m_ui->outputSubsInfo->mapToGlobal(QPoint(0, 0)), m_ui->outputSubsInfo->toolTip());
    });
}

SubtitlesPanel::~SubtitlesPanel()
{
    delete m_ui;
}

QComboBox* SubtitlesPanel::GetEncodingCombo() const
{
    return m_ui->encodingCombo;
}
QWidget* SubtitlesPanel::GetInfoButton() const
{
    return m_ui->outputSubsInfo;
}
QWidget* SubtitlesPanel::GetApplyToAllBox() const
{
    return m_ui->applyToAllCheckBox;
}

QList<QWidget*> SubtitlesPanel::GetChoiceButtons() const
{
    QList<QWidget*> out;
    for (QAbstractButton* b : m_choices->buttons())
        out.append(b);
    return out;
}

// Builds the entries in the current language. Labels are cut to 260 pixels, but the data stays
// whole. The selection is lost on clear, so it has to be set again afterwards, as changeEvent does
// through SetSubtitleManager.
void SubtitlesPanel::RefillEncodingCombo()
{
    m_ui->encodingCombo->clear();
    const QFont font = m_ui->encodingCombo->font();
    for (const auto& entry : ENCODINGS)
        m_ui->encodingCombo->addItem(textElider(260, tr(entry.label), font), QString::fromUtf8(entry.value));
}

void SubtitlesPanel::SetSubtitleManager(SubtitlesManager* manager)
{
    m_manager = manager;
    if (!m_manager)
        return;
    const QString tip = Util::Utf8ToQString(m_manager->GetSoftSubToolTip());
    // convertFromPlainText returns markup even for empty text, which would pop up an empty
    // tooltip, so an empty tip stays empty.
    m_ui->outputSubsInfo->setToolTip(tip.isEmpty() ? QString()
                                                   : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    FillChoices();
    m_ui->encodingCombo->setEnabled(m_manager->CanSelectEncoding());
    const int found = m_ui->encodingCombo->findData(Util::Utf8ToQString(m_manager->encoding), Qt::UserRole,
                                                    Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        m_ui->encodingCombo->setCurrentIndex(found);
}

// Needs a manager, which SetSubtitleManager has checked. The manager may fill the layout itself,
// and a true result ends the work here. The onExtract callback turns a choice's position into its
// stream index when it is called, and tests the position against the count at that time.
void SubtitlesPanel::FillChoices()
{
    auto onSelected = [this](size_t) { OnSelectionChanged(); };
    auto onExtract = [this](size_t i) {
        if (m_manager && i < m_manager->GetCount())
            OnExtractRequested(m_manager->GetSelectors()[i].GetStreamIndex());
    };
    if (m_manager->FillRadioLayout(m_ui->streamsChBoxLayout, m_ui->scrollAreaWidget, onSelected, onExtract))
        return;
    const auto& selectors = m_manager->GetSelectors();
    const size_t current = m_manager->GetCurrentIndexChecked();
    QStringList names;
    for (const auto& selector : selectors)
        names.append(Util::Utf8ToQString(selector.GetDisplayName()));
    if (m_manager == m_filledFor && names == m_filledNames) {
        // The same choices again (every refresh of the row): only the check follows the manager.
        if (QAbstractButton* b = m_choices->button(int(current)); b && !b->isChecked()) {
            // Without the blocker the toggled handler would write the choice back to the manager
            // and report a change the user did not make. The button that loses the check still
            // emits toggled(false), which the handler ignores.
            QSignalBlocker block(b);
            b->setChecked(true);
        }
        return;
    }
    m_filledFor = m_manager;
    m_filledNames = names;
    // The manager leaves the layout to us: one radio button per choice, and a save button
    // beside each stream of the file.
    for (QAbstractButton* b : m_choices->buttons())
        m_choices->removeButton(b);
    // The old buttons left the group first, because deleteLater keeps them alive for a while and
    // their ids would clash with the new ones, which start at 0 again. Each row is a nested layout
    // whose widgets belong to the scroll area, so they are deleted separately; deleting the item
    // then removes the row's layout.
    while (QLayoutItem* item = m_ui->streamsChBoxLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        if (QLayout* l = item->layout())
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget())
                    w->deleteLater();
                delete inner;
            }
        delete item;
    }
    for (size_t i = 0; i < selectors.size(); ++i) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        auto* radio = new QRadioButton(m_ui->scrollAreaWidget);
        radio->setObjectName(QString("subtitleChoice%1").arg(i));
        radio->setText(Util::Utf8ToQString(selectors[i].GetDisplayName()));
        // The check is set before toggled is connected, so building the rows reports no change.
        radio->setChecked(i == current);
        m_choices->addButton(radio, int(i));
        row->addWidget(radio, 1);
        connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on || !m_manager)
                return;
            m_manager->SetStreamChecked(i);
            OnSelectionChanged();
        });
        if (selectors[i].kind == SubtitlesManager::Kind::Stream) {
            auto* extract = new QToolButton(m_ui->scrollAreaWidget);
            extract->setObjectName("extractSubtitlesButton");
            extract->setToolTip(tr("Save subtitles to a file"));
            extract->setAccessibleName(tr("Save subtitles to a file"));
            // The request names the stream: the choice of what is embedded in the output stays
            // as the user left it.
            const int stream = selectors[i].GetStreamIndex();
            connect(extract, &QToolButton::clicked, this, [this, stream] { OnExtractRequested(stream); });
            row->addWidget(extract);
        }
        m_ui->streamsChBoxLayout->addLayout(row);
    }
}

void SubtitlesPanel::OnSelectionChanged()
{
    if (m_manager)
        m_ui->encodingCombo->setEnabled(m_manager->CanSelectEncoding());
    emit subtitlesChanged();
}

// hide() runs hideEvent at once, so hiding, and ApplySubtitlesToAll if its box is ticked, reach
// the receivers before the extract request does.
void SubtitlesPanel::OnExtractRequested(int streamIndex)
{
    hide();
    emit ExtractSubtitles(streamIndex);
}

void SubtitlesPanel::OnEncodingChanged(int index)
{
    if (!m_manager)
        return;
    m_manager->encoding = Util::QStringToUtf8(m_ui->encodingCombo->itemData(index).toString());
    emit subtitlesChanged();
}

// The conditions run in order: a cancelled dialog gives an empty path and stops there, and a file
// that AcceptSubtitleFile refuses never reaches the manager. The panel is refreshed in each case,
// but subtitlesChanged is sent only if a file was added.
void SubtitlesPanel::onAddSubtitle()
{
    if (!m_manager)
        return;
    const QString path = Util::AskOpenFile(this, QString(), QString(), "*.srt *.ass *.ssa *.sub *.vtt");
    const bool added = !path.isEmpty() && AcceptSubtitleFile(path, this)
        && m_manager->AddExternalSubtitles(Util::QStringToUtf8(path));
    SetSubtitleManager(m_manager);
    if (added)
        emit subtitlesChanged();
}

QString SubtitlesPanel::getSelectedItem() const
{
    if (!m_manager || m_manager->GetCount() == 0)
        return QString();
    return Util::Utf8ToQString(
        m_manager->GetSelectors()[m_manager->GetCurrentIndexChecked()].GetDisplayName());
}

// The order matters: refilling the combo loses its selection, and SetSubtitleManager then selects
// the manager's encoding again and renews the tip and the choices.
void SubtitlesPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        RefillEncodingCombo();
        SetSubtitleManager(m_manager);
    }
    QWidget::changeEvent(event);
}

// Changes were already reported as they were made, so closing has no choice to send.
// ApplySubtitlesToAll comes after hiding, and its box is cleared so that the next closing does not
// apply to all again.
void SubtitlesPanel::hideEvent(QHideEvent* event)
{
    emit hiding();
    QWidget::hideEvent(event);
    if (m_ui->applyToAllCheckBox->isChecked()) {
        emit ApplySubtitlesToAll();
        m_ui->applyToAllCheckBox->setChecked(false);
    }
}

// ---- ComboBoxForSubtitleStreams ---------------------------------------------------------------

ComboBoxForSubtitleStreams::ComboBoxForSubtitleStreams(QWidget* parent)
    : ComboBoxButton(parent)
{
    // Names can contain characters such as "<", which a QLabel in its default automatic format
    // could take for rich text.
    if (auto* label = findChild<QLabel*>("textLabel"))
        label->setTextFormat(Qt::PlainText);
    connect(this, &DropDownButton::DropDownRequested, this, [this] {
        ShowDropDown(GetPanel(), true);
        emit onPopupShown();
    });
    connect(this, &ComboBoxForSubtitleStreams::subtitlesChanged, this,
            &ComboBoxForSubtitleStreams::OnSubtitlesChanged);
    OnSubtitlesChanged();
}

ComboBoxForSubtitleStreams::~ComboBoxForSubtitleStreams()
{
    if (m_panel) {
        m_panel->blockSignals(true);
        delete m_panel;
    }
}

// The text is rebuilt last because it reads the panel or the manager, and both pointers have to be
// null by then.
void ComboBoxForSubtitleStreams::Reset()
{
    DiscardDropDown(m_panel);
    m_panel = nullptr;
    m_manager = nullptr;
    m_subtitlesEnabled = false;
    setEnabled(true);
    OnSubtitlesChanged();
}

// The manager is set before the signals are connected, so filling the new panel cannot look like a
// user's change to the button.
SubtitlesPanel* ComboBoxForSubtitleStreams::GetPanel()
{
    if (m_panel)
        return m_panel;
    m_panel = new SubtitlesPanel(nullptr);
    m_panel->SetSubtitleManager(m_manager);
    connect(m_panel, &SubtitlesPanel::hiding, this, &DropDownButton::OnHideDropDown);
    connect(m_panel, &SubtitlesPanel::ExtractSubtitles, this, &ComboBoxForSubtitleStreams::ExtractSubtitles);
    connect(m_panel, &SubtitlesPanel::subtitlesChanged, this, &ComboBoxForSubtitleStreams::subtitlesChanged);
    connect(m_panel, &SubtitlesPanel::ApplySubtitlesToAll, this,
            &ComboBoxForSubtitleStreams::ApplySubtitlesToAll);
    return m_panel;
}

void ComboBoxForSubtitleStreams::SetSubtitleManager(SubtitlesManager* manager)
{
    m_manager = manager;
    if (m_panel)
        m_panel->SetSubtitleManager(manager);
    OnSubtitlesChanged();
}

void ComboBoxForSubtitleStreams::SetSubtitlesEnabled(bool enabled)
{
    if (enabled == m_subtitlesEnabled)
        return;
    m_subtitlesEnabled = enabled;
    OnSubtitlesChanged();
}

void ComboBoxForSubtitleStreams::HideDropDown()
{
    if (m_panel)
        m_panel->hide();
}

// An open or closed panel, once built, is asked for the name; before that the manager is read
// directly, so showing a row needs no panel. The count is tested before the checked index is used
// on the selectors. With "English" checked the text is "English" if subtitles are enabled and "No
// Subtitles" if not.
void ComboBoxForSubtitleStreams::OnSubtitlesChanged()
{
    QString name;
    if (m_panel)
        name = m_panel->getSelectedItem();
    else if (m_manager && m_manager->GetCount() > 0)
        name = Util::Utf8ToQString(
            m_manager->GetSelectors()[m_manager->GetCurrentIndexChecked()].GetDisplayName());
    const QString text = m_subtitlesEnabled && !name.isEmpty() ? name : tr("No Subtitles");
    SetButtonText(text);
    setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

void ComboBoxForSubtitleStreams::resizeEvent(QResizeEvent* event)
{
    // The pop-up is closed on a resize, which also runs the panel's hideEvent and so sends a
    // ticked "apply to all".
    HideDropDown();
    ComboBoxButton::resizeEvent(event);
}

void ComboBoxForSubtitleStreams::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && !isEnabled())
        OnSubtitlesChanged();
    ComboBoxButton::changeEvent(event);
}

} // namespace Velmora
