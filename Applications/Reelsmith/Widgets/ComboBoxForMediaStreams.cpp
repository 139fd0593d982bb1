/*
 * Lets the user tick audio tracks in a pop-up and shows the chosen ones as text on a button. The
 * button holds the labels, indexes, limit and preset name itself until GetPanel builds the panel
 * and seeds it; from then on the panel's boxes are the source of the text. Clicks only change
 * state inside the panel, and closing the pop-up sends the ticked indexes out through signals that
 * the button forwards. Labels have to be set before indexes, because new labels drop the indexes
 * the button holds.
 */
#include "ComboBoxForMediaStreams.h"

#include "LoomToolbox/AlertBox.h"
#include "ui_StreamsPanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStyleFactory>
#include <QTextDocument>

namespace Velmora {

StreamsPanel::StreamsPanel(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_StreamsPanel)
{
    // QWidget::setStyle takes no ownership, so one style object, created for the first panel,
    // serves the later ones too and must not be deleted with a panel.
    static QStyle* fusion = QStyleFactory::create("Fusion");
    setStyle(fusion);
    m_ui->setupUi(this);
    m_noAudio = new QCheckBox(m_ui->scrollAreaWidget);
    m_noAudio->setObjectName("noAudioCheckBox");
    m_ui->scrollAreaLayout->insertWidget(0, m_noAudio);
    // clicked comes from user clicks and click(), not from setChecked, so HandleClick can set
    // boxes without calling itself again.
    connect(m_noAudio, &QCheckBox::clicked, this, [this] { HandleClick(m_noAudio); });
    m_ui->descriptionLabel->hide();
    m_ui->applyToAllCheck->setEnabled(m_changed);
    setWindowFlags(Qt::Popup);
}

StreamsPanel::~StreamsPanel()
{
    delete m_ui;
}

QCheckBox* StreamsPanel::GetApplyToAllBox() const
{
    return m_ui->applyToAllCheck;
}

QLabel* StreamsPanel::GetDescriptionLabel() const
{
    return m_ui->descriptionLabel;
}

void StreamsPanel::setItems(const QStringList& labels)
{
    m_noAudio->setText(tr("No audio"));
    m_ui->line->setVisible(!labels.isEmpty() && !m_onlyAudio);
    QStringList current;
    for (QCheckBox* box : m_boxes)
        current.append(box->text());
    if (current == labels && !labels.isEmpty()) {
        // The same tracks again (every refresh of the row): keep the boxes and their ticks.
        for (QCheckBox* box : m_boxes)
            box->setChecked(false);
        OnStreamLimitsChanged();
        return;
    }
    // takeAt hands the item over, so it is deleted here. Its widget goes by deleteLater, which
    // keeps a box alive until the event loop runs, in case this call came from its own signal.
    while (QLayoutItem* item = m_ui->streamsChBoxLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_boxes.clear();
    for (const QString& label : labels) {
        auto* box = new QCheckBox(this);
        connect(box, &QCheckBox::clicked, this, [this, box] { HandleClick(box); });
        m_ui->streamsChBoxLayout->addWidget(box);
        m_boxes.append(box);
        box->setText(label);
    }
    OnStreamLimitsChanged();
}

// Replaces the whole choice; an empty list means "No audio". Indexes without a box are skipped, so
// with three boxes the list 0, 2, 5 ticks the first and the third.
void StreamsPanel::setCurrentIndexes(const QList<QVariant>& indexes)
{
    for (QCheckBox* box : m_boxes)
        box->setChecked(false);
    if (indexes.isEmpty()) {
        if (!m_noAudio->isChecked()) {
            m_noAudio->setChecked(true);
            // click() toggles the box off and then emits clicked, on which HandleClick ticks it
            // again. This takes the path of a user click, so it also sets m_changed.
            m_noAudio->click();
        }
        return;
    }
    for (const QVariant& v : indexes) {
        const int i = v.toInt();
        if (i >= 0 && i < m_boxes.size())
            m_boxes[i]->setChecked(true);
    }
    m_noAudio->setChecked(false);
}

// Updates the note but leaves the ticks alone; the result tells whether they fit. Three ticks and
// a limit of 2 give false.
bool StreamsPanel::setLimitOfStreams(int limit)
{
    m_limit = limit;
    OnStreamLimitsChanged();
    return countOfCheckedItems() <= limit;
}

void StreamsPanel::setPresetName(const QString& name)
{
    m_presetName = name;
}

void StreamsPanel::setOnlyAudioAvailable(bool onlyAudio)
{
    m_onlyAudio = onlyAudio;
    m_noAudio->setVisible(!onlyAudio);
    m_ui->line->setVisible(!m_boxes.isEmpty() && !onlyAudio);
}

void StreamsPanel::setCurrentIndex(int index)
{
    if (index >= 0 && index < m_boxes.size())
        m_boxes[index]->setChecked(true);
}

int StreamsPanel::countOfCheckedItems() const
{
    int count = 0;
    for (QCheckBox* box : m_boxes)
        count += box->isChecked() ? 1 : 0;
    return count;
}

QStringList StreamsPanel::getSelectedItems() const
{
    QStringList out;
    for (QCheckBox* box : m_boxes)
        if (box->isChecked())
            out.append(box->text());
    return out;
}

void StreamsPanel::OnStreamLimitsChanged()
{
    const bool show = m_limit < m_boxes.size();
    m_ui->descriptionLabel->setVisible(show);
    if (show)
        m_ui->descriptionLabel->setText(
            tr("Maximum audio track supported by %1: %2").arg(m_presetName).arg(m_limit));
}

// Qt has already toggled the clicked box on entry, so a tick over the limit is taken back: with a
// limit of 2 and two boxes ticked, a click on a third makes the count 3 and clears that box. A
// click on a ticked "No audio" has just cleared it, so it is set again.
void StreamsPanel::HandleClick(QCheckBox* clicked)
{
    m_changed = true;
    if (clicked == m_noAudio) {
        m_noAudio->setChecked(true);
        for (QCheckBox* box : m_boxes)
            box->setChecked(false);
    } else {
        m_noAudio->setChecked(false);
    }
    if (countOfCheckedItems() > m_limit) {
        if (clicked && clicked != m_noAudio)
            clicked->setChecked(false);
        return;
    }
    // Clearing the last track falls back to "No audio". With m_onlyAudio set that box is hidden,
    // so the choice stays empty and hideEvent shows an error for it.
    if (countOfCheckedItems() == 0 && !m_onlyAudio)
        m_noAudio->setChecked(true);
    m_ui->applyToAllCheck->setEnabled(m_changed);
}

void StreamsPanel::reset()
{
    for (QCheckBox* box : m_boxes)
        box->setChecked(false);
    const int k = m_boxes.size() < m_limit ? m_boxes.size() - 1 : m_limit;
    for (int i = 0; i < k && i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(true);
    m_ui->applyToAllCheck->setEnabled(m_changed);
}

void StreamsPanel::paintEvent(QPaintEvent* event)
{
    adjustSize();
    QWidget::paintEvent(event);
}

// After a change the order is currentIndexesChanged, the error for an empty audio-only choice,
// ApplyAudioToAll if ticked, then hiding. With the first and third of four boxes ticked, the list
// sent is 0, 2. If m_changed is not set, only hiding is sent.
void StreamsPanel::hideEvent(QHideEvent* event)
{
    if (m_changed) {
        QVector<int> indexes;
        for (int i = 0; i < m_boxes.size(); ++i)
            if (m_boxes[i]->isChecked())
                indexes.append(i);
        emit currentIndexesChanged(indexes);
        if (indexes.isEmpty() && m_onlyAudio)
            Util::AlertBox::Exec(
                Util::AlertBox::Error, QString(),
                QCoreApplication::translate("QObject",
                                            "At least one audio stream should be selected for audio preset."),
                QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        if (m_ui->applyToAllCheck->isChecked()) {
            emit ApplyAudioToAll(indexes);
            m_ui->applyToAllCheck->setChecked(false);
        }
    }
    emit hiding();
    QWidget::hideEvent(event);
}

void StreamsPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

// ---- ComboBoxForMediaStreams ------------------------------------------------------------------

ComboBoxForMediaStreams::ComboBoxForMediaStreams(QWidget* parent)
    : ComboBoxButton(parent)
{
    if (auto* label = findChild<QLabel*>("textLabel"))
        label->setTextFormat(Qt::PlainText);
    connect(this, &DropDownButton::DropDownRequested, this, [this] { ShowDropDown(GetPanel(), false); });
    connect(this, &ComboBoxForMediaStreams::currentIndexesChanged, this,
            &ComboBoxForMediaStreams::OnAudioStreamChanged);
    OnAudioStreamChanged();
}

ComboBoxForMediaStreams::~ComboBoxForMediaStreams()
{
    // The panel has no parent, so the button deletes it. Blocking its signals first keeps late
    // ones from reaching a button that is being destroyed.
    if (m_panel) {
        m_panel->blockSignals(true);
        delete m_panel;
    }
}

void ComboBoxForMediaStreams::Reset()
{
    DiscardDropDown(m_panel);
    m_panel = nullptr;
    m_audioEnabled = false;
    m_items.clear();
    m_indexes.clear();
    m_indexesSet = false;
    m_limit = INT_MAX;
    m_limitSet = false;
    m_presetName.clear();
    m_onlyAudio = false;
    setEnabled(true);
    OnAudioStreamChanged();
}

// The order of seeding matters: the name comes before the items and the limit, which both rewrite
// the note with it, and the items come before the indexes, which need boxes to tick. m_indexesSet
// tells an empty choice from none given: an empty list selects "No audio", while an unset one
// leaves the boxes unticked.
StreamsPanel* ComboBoxForMediaStreams::GetPanel()
{
    if (m_panel)
        return m_panel;
    m_panel = new StreamsPanel(nullptr);
    m_panel->setOnlyAudioAvailable(m_onlyAudio);
    m_panel->setPresetName(m_presetName);
    m_panel->setItems(m_items);
    if (m_limitSet)
        m_panel->setLimitOfStreams(m_limit);
    if (m_indexesSet)
        m_panel->setCurrentIndexes(m_indexes);
    connect(m_panel, &StreamsPanel::hiding, this, &DropDownButton::OnHideDropDown);
    connect(m_panel, &StreamsPanel::currentIndexesChanged, this,
            &ComboBoxForMediaStreams::currentIndexesChanged);
    connect(m_panel, &StreamsPanel::canceled, this, &ComboBoxForMediaStreams::audioStreamsChangeCanceled);
    connect(m_panel, &StreamsPanel::ApplyAudioToAll, this, &ComboBoxForMediaStreams::ApplyAudioToAll);
    return m_panel;
}

void ComboBoxForMediaStreams::setItems(const QStringList& labels)
{
    if (m_panel)
        m_panel->setItems(labels);
    else {
        m_items = labels;
        m_indexes.clear();
        m_indexesSet = false;
    }
    OnAudioStreamChanged();
}

void ComboBoxForMediaStreams::setCurrentIndexes(const QList<QVariant>& indexes)
{
    if (m_panel)
        m_panel->setCurrentIndexes(indexes);
    else {
        m_indexes = indexes;
        m_indexesSet = true;
    }
    OnAudioStreamChanged();
}

void ComboBoxForMediaStreams::setLimitOfStreams(int limit)
{
    if (m_panel)
        m_panel->setLimitOfStreams(limit);
    m_limit = limit;
    m_limitSet = true;
}

void ComboBoxForMediaStreams::setPresetName(const QString& name)
{
    if (m_panel)
        m_panel->setPresetName(name);
    m_presetName = name;
}

void ComboBoxForMediaStreams::setOnlyAudioAvailable(bool onlyAudio)
{
    if (m_panel)
        m_panel->setOnlyAudioAvailable(onlyAudio);
    m_onlyAudio = onlyAudio;
}

void ComboBoxForMediaStreams::setCurrentIndex(int index)
{
    GetPanel()->setCurrentIndex(index);
}

void ComboBoxForMediaStreams::SetAudioEnabled(bool enabled)
{
    if (enabled == m_audioEnabled)
        return;
    m_audioEnabled = enabled;
    OnAudioStreamChanged();
}

void ComboBoxForMediaStreams::HideDropDown()
{
    if (m_panel)
        m_panel->hide();
}

// Without a panel the outer loop runs over the items, so names come in track order, and the break
// stops a repeated index from adding a name twice: items A, B, C with indexes 2, 0, 2 give A, C.
QStringList ComboBoxForMediaStreams::SelectedTexts() const
{
    if (m_panel)
        return m_panel->getSelectedItems();
    QStringList out;
    for (int i = 0; i < m_items.size(); ++i)
        for (const QVariant& v : m_indexes)
            if (v.toInt() == i) {
                out.append(m_items[i]);
                break;
            }
    return out;
}

// With audio enabled, tracks A and C give "(2) A, C"; a single track is shown without a count.
void ComboBoxForMediaStreams::OnAudioStreamChanged()
{
    const QStringList selected = SelectedTexts();
    QString text = m_audioEnabled && !selected.isEmpty() ? selected.join(", ") : tr("No audio");
    if (selected.size() > 1)
        text = QString("(%1) ").arg(selected.size()) + text;
    SetButtonText(text);
    setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

void ComboBoxForMediaStreams::resizeEvent(QResizeEvent* event)
{
    HideDropDown();
    ComboBoxButton::resizeEvent(event);
}

void ComboBoxForMediaStreams::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && !isEnabled())
        OnAudioStreamChanged();
    ComboBoxButton::changeEvent(event);
}

} // namespace Velmora
