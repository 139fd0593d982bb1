/*
 * Shows the chosen subtitles of a file on a drop-down button and lets the user change them in a
 * popup panel. The panel writes the stream choice, added files and encoding straight into the
 * SubtitlesManager, which button and panel both hold as a plain pointer and do not own. Changes
 * travel back as signals: the panel emits, the button emits the same signal again and then
 * refreshes its own text from the manager's state. The panel is built on the first drop-down
 * request and dropped by Reset, so the button also has to work without one.
 */
#include "ComboBoxForSubtitleStreams.h"

#include "LoomToolbox/Formatters.h"
#include "TranscodeBase/SubtitlesManager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QTextDocument>
#include <QVBoxLayout>

namespace Velmora {
namespace {

// `label` is the untranslated text for the list, `value` the name stored as item data and written
// to the manager's encoding.
struct EncodingEntry
{
    const char* label;
    const char* value;
};

// The macro only marks the labels for translation; RefillEncodingCombo translates them. The values
// are compared case-sensitively with the manager's encoding, so respelling "cp1251" as "CP1251"
// would stop a manager that holds the old spelling from being matched.
const EncodingEntry ENCODINGS[] = {
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Auto"), ""},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "UTF-8"), "utf-8"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Windows-1251"), "cp1251"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Western European Languages with Euro (ISO-8859-15)"), "ISO-8859-15"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Central and Eastern European (Windows-1250)"), "Windows-1250"},
    {QT_TRANSLATE_NOOP("Velmora::SubtitlesPanel", "Esperanto, Galician, Maltese, Turkish (ISO-8859-3)"), "ISO-8859-3"},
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

// One chooser for the whole process, shared by all panels and created on first use. It is empty
// until SetFileChooser fills it, and onAddSubtitle tests for that.
SubtitlesPanel::FileChooser& Chooser()
{
    static SubtitlesPanel::FileChooser chooser;
    return chooser;
}

} // namespace

// Cuts the middle out of a text wider than `width` pixels, so that its beginning and end stay
// readable.
QString textElider(int width, const QString& text, const QFont& font)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width);
}

// Holds plain pointers to widgets that belong to the Qt parent tree of the panel. Deleting this
// struct therefore destroys no widget.
struct Ui_SubtitlesPanel
{
    QWidget* container = nullptr;
    QLabel* headerLabel = nullptr;
    QPushButton* outputSubsInfo = nullptr;
    QLabel* title = nullptr;
    QToolButton* addButton = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidget = nullptr;
    QVBoxLayout* streamsChBoxLayout = nullptr;
    QLabel* encodingLabel = nullptr;
    QComboBox* encodingCombo = nullptr;
    QCheckBox* applyToAllCheckBox = nullptr;
    QButtonGroup* choices = nullptr;

    // Must run once, before anything else touches the pointers. The sizes depend on each other:
    // the 335 wide container less two margins of 16 leaves 303 for the scroll area, and its
    // content is limited to 290, since a horizontal scroll bar is never shown.
    void setupUi(QWidget* panel)
    {
        panel->setFixedSize(335, 322);
        auto* horizontalLayout = new QHBoxLayout(panel);
        horizontalLayout->setObjectName("horizontalLayout");
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        container = new QWidget(panel);
        container->setObjectName("container");
        container->setFixedSize(335, 322);
        horizontalLayout->addWidget(container);
        auto* grid = new QGridLayout(container);
        grid->setObjectName("gridLayout");
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(16);
        grid->setContentsMargins(16, 16, 16, 16);
        auto* header = new QHBoxLayout();
        header->setObjectName("horizontalLayout_20");
        header->setSpacing(0);
        headerLabel = new QLabel(container);
        headerLabel->setObjectName("headerLabel");
        header->addWidget(headerLabel);
        header->addStretch(1);
        outputSubsInfo = new QPushButton(container);
        outputSubsInfo->setObjectName("outputSubsInfo");
        outputSubsInfo->setCursor(Qt::ArrowCursor);
        header->addWidget(outputSubsInfo);
        grid->addLayout(header, 0, 0, 1, 2);
        title = new QLabel(container);
        title->setObjectName("title");
        grid->addWidget(title, 1, 0);
        addButton = new QToolButton(container);
        addButton->setObjectName("addButton");
        grid->addWidget(addButton, 1, 1);
        scrollArea = new QScrollArea(container);
        scrollArea->setObjectName("scrollArea");
        scrollArea->setMinimumHeight(88);
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Made without a parent because setWidget below hands it over to the scroll area.
        scrollAreaWidget = new QWidget();
        scrollAreaWidget->setObjectName("scrollAreaWidget");
        scrollAreaWidget->setGeometry(0, 0, 290, 88);
        scrollAreaWidget->setMaximumWidth(290);
        auto* layout = new QVBoxLayout(scrollAreaWidget);
        layout->setObjectName("layout");
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        // The rows get a layout of their own inside the outer one, so FillChoices can empty it
        // without removing the stretch that keeps the rows at the top.
        streamsChBoxLayout = new QVBoxLayout();
        streamsChBoxLayout->setObjectName("streamsChBoxLayout");
        streamsChBoxLayout->setSpacing(8);
        streamsChBoxLayout->setContentsMargins(8, 8, 8, 8);
        layout->addLayout(streamsChBoxLayout);
        layout->addStretch();
        scrollArea->setWidget(scrollAreaWidget);
        grid->addWidget(scrollArea, 3, 0, 1, 2);
        auto* bottom = new QVBoxLayout();
        bottom->setObjectName("verticalLayout_2");
        bottom->setSpacing(7);
        bottom->setContentsMargins(0, 20, 0, 0);
        encodingLabel = new QLabel(container);
        encodingLabel->setObjectName("encodingLabel");
        bottom->addWidget(encodingLabel);
        encodingCombo = new QComboBox(container);
        encodingCombo->setObjectName("encodingCombo");
        bottom->addWidget(encodingCombo);
        applyToAllCheckBox = new QCheckBox(container);
        applyToAllCheckBox->setObjectName("applyToAllCheckBox");
        applyToAllCheckBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        applyToAllCheckBox->setFocusPolicy(Qt::TabFocus);
        bottom->addWidget(applyToAllCheckBox);
        grid->addLayout(bottom, 8, 0, 1, 2);
        // Makes the radio buttons exclude one another although they sit in separate row layouts.
        // The id of a button in the group is the index of its selector.
        choices = new QButtonGroup(panel);
        retranslateUi();
    }

    // Sets just the fixed texts. The encoding list and the choices are translated elsewhere, which
    // is why changeEvent does more than call this.
    void retranslateUi()
    {
        headerLabel->setText(QCoreApplication::translate("SubtitlesPanel", "Embed subtitles to the output video"));
        title->setText(QCoreApplication::translate("SubtitlesPanel", "Choose subtitles"));
        addButton->setText(QCoreApplication::translate("SubtitlesPanel", "Add subtitles"));
        encodingLabel->setText(QCoreApplication::translate("SubtitlesPanel", "Subtitles encoding"));
        applyToAllCheckBox->setText(QCoreApplication::translate("SubtitlesPanel", "Apply to all files"));
    }
};

// Replaces the file dialog for all panels; passing an empty function brings QFileDialog back.
void SubtitlesPanel::SetFileChooser(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}

SubtitlesPanel::SubtitlesPanel(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_SubtitlesPanel)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Popup);
    RefillEncodingCombo();
    m_ui->encodingCombo->setEnabled(false);
    // `activated` fires on a choice by the user and not on setCurrentIndex, so showing the
    // manager's encoding in SetSubtitleManager does not write it back.
    connect(m_ui->encodingCombo, qOverload<int>(&QComboBox::activated), this, &SubtitlesPanel::OnEncodingChanged);
    connect(m_ui->addButton, &QToolButton::clicked, this, &SubtitlesPanel::onAddSubtitle);
    connect(m_ui->outputSubsInfo, &QPushButton::clicked, this, [this] {
        // Shows the tool tip at once on a click, without waiting for the mouse to rest on the
        // button.
        QToolTip::showText(m_ui->outputSubsInfo->mapToGlobal(QPoint(0, 0)), m_ui->outputSubsInfo->toolTip());
    });
}

SubtitlesPanel::~SubtitlesPanel()
{
    delete m_ui;
}

QComboBox* SubtitlesPanel::GetEncodingCombo() const { return m_ui->encodingCombo; }
QWidget* SubtitlesPanel::GetInfoButton() const { return m_ui->outputSubsInfo; }
QWidget* SubtitlesPanel::GetApplyToAllBox() const { return m_ui->applyToAllCheckBox; }

QList<QWidget*> SubtitlesPanel::GetChoiceButtons() const
{
    QList<QWidget*> out;
    for (QAbstractButton* b : m_ui->choices->buttons())
        out.append(b);
    return out;
}

// Clearing loses the current selection, so a caller that has a manager must call
// SetSubtitleManager afterwards to get it back. Labels are shortened to 260 pixels, while the
// values in the item data stay whole.
void SubtitlesPanel::RefillEncodingCombo()
{
    m_ui->encodingCombo->clear();
    const QFont font = m_ui->encodingCombo->font();
    for (const auto& entry : ENCODINGS)
        m_ui->encodingCombo->addItem(textElider(260, tr(entry.label), font), QString::fromUtf8(entry.value));
}

// Also serves as a refresh: onAddSubtitle and changeEvent pass the manager already set. Null
// detaches the panel but leaves the widgets showing what they did. The manager must stay alive
// until another one or null is set.
void SubtitlesPanel::SetSubtitleManager(SubtitlesManager* manager)
{
    m_manager = manager;
    if (!m_manager)
        return;
    const QString tip = Util::Utf8ToQString(m_manager->GetSoftSubToolTip());
    // The conversion escapes markup characters, so the text appears literally, and lets long lines
    // wrap.
    m_ui->outputSubsInfo->setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    FillChoices();
    m_ui->encodingCombo->setEnabled(m_manager->CanSelectEncoding());
    const int found = m_ui->encodingCombo->findData(Util::Utf8ToQString(m_manager->encoding), Qt::UserRole,
                                                    Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An encoding that is not in the list leaves the combo box as it was.
    if (found >= 0)
        m_ui->encodingCombo->setCurrentIndex(found);
}

// Takes one of three ways: the manager fills the layout itself, the rows already match and just
// the check moves, or all rows are built anew.
void SubtitlesPanel::FillChoices()
{
    auto onSelected = [this](size_t) { OnSelectionChanged(); };
    auto onExtract = [this](size_t) { OnExtractRequested(); };
    if (m_manager->FillRadioLayout(m_ui->streamsChBoxLayout, m_ui->scrollAreaWidget, onSelected, onExtract))
        return;
    const auto& selectors = m_manager->GetSelectors();
    const size_t current = m_manager->GetCurrentIndexChecked();
    QStringList names;
    for (const auto& selector : selectors)
        names.append(Util::Utf8ToQString(selector.GetDisplayName()));
    if (m_manager == m_filledFor && names == m_filledNames) {
        // The same choices again (every refresh of the row): only the check follows the manager.
        if (QAbstractButton* b = m_ui->choices->button(int(current)); b && !b->isChecked()) {
            // Without the blocker, `toggled` would run the handler below, which would set the
            // manager's choice again and emit subtitlesChanged for a change the user did not make.
            QSignalBlocker block(b);
            b->setChecked(true);
        }
        return;
    }
    m_filledFor = m_manager;
    m_filledNames = names;
    // The manager leaves the layout to us: one radio button per choice, and a save button
    // beside each stream of the file.
    for (QAbstractButton* b : m_ui->choices->buttons())
        m_ui->choices->removeButton(b);
    // takeAt passes ownership of the item to this loop. Rows are nested layouts, and deleting a
    // layout does not delete its widgets, so they are taken out one by one. deleteLater keeps a
    // button alive while one of its own signals may still be running.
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
        // Checked before the connect below, so building the rows does not count as a choice by the
        // user.
        radio->setChecked(i == current);
        m_ui->choices->addButton(radio, int(i));
        row->addWidget(radio, 1);
        // Changing from choice 0 to choice 2 toggles two buttons: 0 goes off and is ignored here,
        // 2 goes on and reaches the manager. The manager is updated before the signal, as
        // listeners read the new choice from it.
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
            connect(extract, &QToolButton::clicked, this, [this, i] {
                // The stream to save is the manager's choice while the request is handled (the
                // saving takes a copy of the item at once); the choice of what is embedded in the
                // output stays as the user left it.
                SubtitlesManager* manager = m_manager;
                const size_t kept = manager ? manager->GetCurrentIndexChecked() : 0;
                if (manager)
                    manager->SetStreamChecked(i);
                OnExtractRequested();
                // A listener may have set another manager during the request. The kept index
                // belongs to the old one, so it is put back only if that manager is still in
                // place.
                if (manager && m_manager == manager)
                    manager->SetStreamChecked(kept);
            });
            row->addWidget(extract);
        }
        m_ui->streamsChBoxLayout->addLayout(row);
    }
}

// Whether an encoding can be chosen may depend on the selected subtitles, so the combo box is
// updated before listeners are told.
void SubtitlesPanel::OnSelectionChanged()
{
    if (m_manager)
        m_ui->encodingCombo->setEnabled(m_manager->CanSelectEncoding());
    emit subtitlesChanged();
}

// hide() runs hideEvent at once, so `hiding`, and ApplySubtitlesToAll if its box is ticked, are
// emitted before ExtractSubtitles.
void SubtitlesPanel::OnExtractRequested()
{
    hide();
    emit ExtractSubtitles();
}

// Reads the item data and not the text, which is translated and may be shortened.
void SubtitlesPanel::OnEncodingChanged(int index)
{
    if (!m_manager)
        return;
    m_manager->encoding = Util::QStringToUtf8(m_ui->encodingCombo->itemData(index).toString());
    emit subtitlesChanged();
}

// A cancelled dialog gives an empty path, and the manager is then not asked to add anything. The
// panel is refreshed in either case, but subtitlesChanged is emitted only after a file was really
// added.
void SubtitlesPanel::onAddSubtitle()
{
    if (!m_manager)
        return;
    const QString path = Chooser() ? Chooser()(this)
                                   : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                  "*.srt *.ass *.ssa *.sub *.vtt");
    const bool added = !path.isEmpty() && m_manager->AddExternalSubtitles(Util::QStringToUtf8(path));
    SetSubtitleManager(m_manager);
    if (added)
        emit subtitlesChanged();
}

// Returns an empty string without a manager or without choices; the count check also keeps the
// index into the selectors from being used on an empty list.
QString SubtitlesPanel::getSelectedItem() const
{
    if (!m_manager || m_manager->GetCount() == 0)
        return QString();
    return Util::Utf8ToQString(m_manager->GetSelectors()[m_manager->GetCurrentIndexChecked()].GetDisplayName());
}

void SubtitlesPanel::changeEvent(QEvent* event)
{
    // The order matters: refilling empties the combo box, and SetSubtitleManager then selects the
    // encoding again and rebuilds the rows if their names changed with the language.
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi();
        RefillEncodingCombo();
        SetSubtitleManager(m_manager);
    }
    QWidget::changeEvent(event);
}

void SubtitlesPanel::hideEvent(QHideEvent* event)
{
    emit hiding();
    QWidget::hideEvent(event);
    // The box acts once, when the panel closes for whatever reason. It is cleared after the signal
    // so that the next closing does not apply the choice to all files again.
    if (m_ui->applyToAllCheckBox->isChecked()) {
        emit ApplySubtitlesToAll();
        m_ui->applyToAllCheckBox->setChecked(false);
    }
}

// ---- ComboBoxForSubtitleStreams ---------------------------------------------------------------

ComboBoxForSubtitleStreams::ComboBoxForSubtitleStreams(QWidget* parent)
    : ComboBoxButton(parent)
{
    // Stream and file names may contain characters that look like markup; plain text shows them
    // unchanged.
    if (auto* label = findChild<QLabel*>("textLabel"))
        label->setTextFormat(Qt::PlainText);
    connect(this, &DropDownButton::DropDownRequested, this, [this] {
        ShowDropDown(GetPanel(), true);
        emit onPopupShown();
    });
    // The panel's subtitlesChanged is forwarded as this button's own signal, so this one
    // connection refreshes the text for changes made in the panel.
    connect(this, &ComboBoxForSubtitleStreams::subtitlesChanged, this, &ComboBoxForSubtitleStreams::OnSubtitlesChanged);
    OnSubtitlesChanged();
}

ComboBoxForSubtitleStreams::~ComboBoxForSubtitleStreams()
{
    // The panel has no parent and would otherwise not be deleted. Its signals are blocked first so
    // that none reaches the button while it is being destroyed.
    if (m_panel) {
        m_panel->blockSignals(true);
        delete m_panel;
    }
}

// Goes back to the state before any file was set. Clearing `m_panel` makes GetPanel build a fresh
// panel next time, and clearing the flag makes the text "No Subtitles".
void ComboBoxForSubtitleStreams::Reset()
{
    DiscardDropDown(m_panel);
    m_panel = nullptr;
    m_manager = nullptr;
    m_subtitlesEnabled = false;
    setEnabled(true);
    OnSubtitlesChanged();
}

// Builds the panel on first use and gives it the manager that was set while there was no panel.
// Later calls return the same panel until Reset.
SubtitlesPanel* ComboBoxForSubtitleStreams::GetPanel()
{
    if (m_panel)
        return m_panel;
    m_panel = new SubtitlesPanel(nullptr);
    m_panel->SetSubtitleManager(m_manager);
    connect(m_panel, &SubtitlesPanel::hiding, this, &DropDownButton::OnHideDropDown);
    connect(m_panel, &SubtitlesPanel::ExtractSubtitles, this, &ComboBoxForSubtitleStreams::ExtractSubtitles);
    connect(m_panel, &SubtitlesPanel::subtitlesChanged, this, &ComboBoxForSubtitleStreams::subtitlesChanged);
    connect(m_panel, &SubtitlesPanel::ApplySubtitlesToAll, this, &ComboBoxForSubtitleStreams::ApplySubtitlesToAll);
    return m_panel;
}

void ComboBoxForSubtitleStreams::SetSubtitleManager(SubtitlesManager* manager)
{
    m_manager = manager;
    if (m_panel)
        m_panel->SetSubtitleManager(manager);
    OnSubtitlesChanged();
}

// Affects the shown text, not whether the button can be clicked.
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

// Both branches yield the name of the manager's current choice; the second serves the time before
// the panel exists. With subtitles off or no name, the text is "No Subtitles".
void ComboBoxForSubtitleStreams::OnSubtitlesChanged()
{
    QString name;
    if (m_panel)
        name = m_panel->getSelectedItem();
    else if (m_manager && m_manager->GetCount() > 0)
        name = Util::Utf8ToQString(m_manager->GetSelectors()[m_manager->GetCurrentIndexChecked()].GetDisplayName());
    const QString text = m_subtitlesEnabled && !name.isEmpty() ? name : tr("No Subtitles");
    SetButtonText(text);
    setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

void ComboBoxForSubtitleStreams::resizeEvent(QResizeEvent* event)
{
    // Closing the panel here runs its hideEvent, so a ticked "Apply to all files" box takes effect
    // on a resize too.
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
