/*
 * Builds the time fields and buttons for cutting and carries values both ways between them and the
 * registered observers. Times set from outside go into the fields with signals blocked, so they do
 * not come back as user edits. An edit by the user passes through ConnectField, which reports the
 * new time at once and the end of the edit later, using one remembered time per field. Controls
 * are addressed by number through one map, which the constructor has to fill before it disables
 * some of them.
 */
#include "Applications/Reelsmith/Cut/Details/CutSettingsPanel.h"

#include "Applications/Reelsmith/Widgets/CustomStepTimeEdit.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include "LoomToolbox/MediaTime.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace Velmora::Converter::Details {

using Adapters::ICutSettingsViewEventObserver;

namespace {

// The context has to match the one used in the translation files. When no translation is found,
// translate() returns the text as given.
QString Tr(const char* text)
{
    return QCoreApplication::translate("TrimControls", text);
}

LoomPane* Row(int number, QWidget* left, QWidget* right)
{
    // The row starts without a parent. Adding the two widgets to its layout hands them to the row,
    // and the caller's layout later takes the row, so Qt's parent tree owns them all.
    auto* row = new LoomPane();
    row->setObjectName(QString("row%1").arg(number));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(left);
    layout->addWidget(right);
    return row;
}

} // namespace

CutSettingsPanel::CutSettingsPanel(QWidget* parent)
    : QWidget(parent)
{
    m_frame = new LoomPane();
    m_frame->setObjectName("settingsPanelFrame");
    m_beginLabel = new QLabel();
    m_beginLabel->setObjectName("beginIntervalLabel");
    m_endLabel = new QLabel();
    m_endLabel->setObjectName("endIntervalLabel");
    m_begin = MakeTimeEdit("beginIntervalSpinBox");
    m_end = MakeTimeEdit("endIntervalSpinBox");
    m_beginLabel->setBuddy(m_begin);
    m_endLabel->setBuddy(m_end);
    m_cut = new IconButton();
    m_cut->setObjectName("cutIntervalButton");
    m_undo = new IconButton();
    m_undo->setObjectName("undoButton");
    m_redo = new IconButton();
    m_redo->setObjectName("redoButton");
    // A click on a button leaves the keyboard focus where it is, so it does not by itself end an
    // edit in a time field.
    for (IconButton* button : {m_cut.data(), m_undo.data(), m_redo.data()})
        button->setFocusPolicy(Qt::NoFocus);
    m_controls = {{Begin, m_begin.data()},
                  {End, m_end.data()},
                  {Cut, m_cut.data()},
                  {Undo, m_undo.data()},
                  {Redo, m_redo.data()}};

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_frame);
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Row(0, m_beginLabel, m_begin));
    column->addWidget(Row(1, m_endLabel, m_end));
    column->addWidget(m_cut);
    auto* undoRow = new LoomPane();
    undoRow->setObjectName("row3");
    auto* undoLayout = new QHBoxLayout(undoRow);
    undoLayout->setContentsMargins(0, 0, 0, 0);
    undoLayout->setSpacing(0);
    undoLayout->addWidget(m_undo);
    undoLayout->addWidget(m_redo);
    column->addWidget(undoRow);

    // Has to come after all labels and buttons are created, because SetTexts() uses them without a
    // null check.
    SetTexts();
    ConnectField(m_begin, m_rememberedBegin, true);
    ConnectField(m_end, m_rememberedEnd, false);
    connect(m_cut, &IconButton::clicked, this, [this] {
        PerformForEachEventHandler([](ICutSettingsViewEventObserver* o) { o->OnCutRequested(); });
    });
    connect(m_undo, &IconButton::clicked, this, [this] {
        PerformForEachEventHandler([](ICutSettingsViewEventObserver* o) { o->OnUndoRequested(); });
    });
    connect(m_redo, &IconButton::clicked, this, [this] {
        PerformForEachEventHandler([](ICutSettingsViewEventObserver* o) { o->OnRedoRequested(); });
    });
    // Nothing can be cut until the player's cut tools set a selection.
    for (int control : {Cut, Undo, Redo})
        SetControlEnabled(control, false);
}

CutSettingsPanel::~CutSettingsPanel() = default;

Gui::CustomStepTimeEdit* CutSettingsPanel::MakeTimeEdit(const char* name)
{
    auto* edit = new Gui::CustomStepTimeEdit();
    edit->setObjectName(name);
    edit->setDisplayFormat("hh : mm : ss. zzz");
    edit->setAlignment(Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter);
    edit->SetSectionSteps(QDateTimeEdit::MSecSection, 100);
    edit->setCurrentSection(QDateTimeEdit::MSecSection);
    // With tracking off, typed digits give no timeChanged until the entry is committed, by Enter
    // or by leaving the field, so observers get no half-typed times.
    edit->setKeyboardTracking(false);
    return edit;
}

// Both lambdas hold a reference to remembered, so it has to be a member, not a local. Example for
// a fresh field: steps to 5.1 s and then 5.2 s report two time changes and remember 5.1 s;
// finishing at 5.2 s differs from that and is reported. Finishing again at 5.2 s reports nothing.
void CutSettingsPanel::ConnectField(Gui::CustomStepTimeEdit* edit, QTime& remembered, bool begin)
{
    connect(edit, &QTimeEdit::timeChanged, this, [this, &remembered, begin](const QTime& time) {
        const avTime t = Util::QTimeToAvTime(time);
        if (begin)
            PerformForEachEventHandler(
                [t](ICutSettingsViewEventObserver* o) { o->OnCutBeginTimeChanged(t); });
        else
            PerformForEachEventHandler([t](ICutSettingsViewEventObserver* o) { o->OnCutEndTimeChanged(t); });
        // Null only before the first change or finish. Later changes leave the value alone, so it
        // still marks where the edit started.
        if (remembered.isNull())
            remembered = time;
    });
    connect(edit, &QAbstractSpinBox::editingFinished, this, [this, edit, &remembered, begin] {
        const QTime current = edit->time();
        if (!remembered.isNull() && remembered != current) {
            if (begin)
                PerformForEachEventHandler(
                    [](ICutSettingsViewEventObserver* o) { o->OnBeginTimeEditingFinished(); });
            else
                PerformForEachEventHandler(
                    [](ICutSettingsViewEventObserver* o) { o->OnEndTimeEditingFinished(); });
        }
        // Stored on every finish, reported or not, so the next edit is measured from here.
        remembered = current;
    });
}

void CutSettingsPanel::SetTexts()
{
    m_beginLabel->setText(Tr("Start:"));
    m_endLabel->setText(Tr("End:"));
    m_cut->SetButtonText(Tr("Delete interval"));
    m_cut->setToolTip(Tr("Delete fragment. Cut out the currently selected fragment."));
    m_undo->SetButtonText(Tr("Undo"));
    m_undo->setToolTip(Tr("Undo. Undo the last cutting action."));
    m_redo->SetButtonText(Tr("Redo"));
    m_redo->setToolTip(Tr("Redo. Redo the last cutting action."));
}

// Gives null for a number that is not in the map, and also for a widget that has been deleted,
// since QPointer clears itself.
QWidget* CutSettingsPanel::GetControl(int control) const
{
    const auto it = m_controls.find(control);
    return it == m_controls.end() ? nullptr : it->second.data();
}

// An unknown control counts as disabled.
bool CutSettingsPanel::IsControlEnabled(int control) const
{
    const QWidget* widget = GetControl(control);
    return widget && widget->isEnabled();
}

// The label of a time field is greyed together with the field. Unknown numbers are ignored.
void CutSettingsPanel::SetControlEnabled(int control, bool enabled)
{
    if (QWidget* widget = GetControl(control))
        widget->setEnabled(enabled);
    if (control == Begin && m_beginLabel)
        m_beginLabel->setEnabled(enabled);
    if (control == End && m_endLabel)
        m_endLabel->setEnabled(enabled);
}

void CutSettingsPanel::SetCutBeginTime(avTime time)
{
    // Without the block, setTime() would emit timeChanged and the observers would get this time
    // back as if the user had entered it.
    const QSignalBlocker block(m_begin);
    m_begin->setTime(Util::AvTimeToQTime(time));
}

void CutSettingsPanel::SetCutEndTime(avTime time)
{
    const QSignalBlocker block(m_end);
    m_end->setTime(Util::AvTimeToQTime(time));
}

void CutSettingsPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        SetTexts();
    QWidget::changeEvent(event);
}

} // namespace Velmora::Converter::Details
