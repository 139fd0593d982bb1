/*
 * Creates the buttons from one table and turns their clicks into cut events for the registered
 * observers. Begin and End send the playback time last stored in the widget, so whoever owns it
 * has to keep that time current; Cut sends a bare request. The buttons sit in a map keyed by
 * control number, which the layout, the connections and the texts all read, so it has to be filled
 * first.
 */
#include "Applications/Reelsmith/Cut/Details/PlayerCutControls.h"

#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

namespace Velmora::Converter::Details {

namespace {

// The context differs from the settings panel's, so a text used in both places is looked up
// separately for each.
QString Tr(const char* text)
{
    return QCoreApplication::translate("CutWidgets", text);
}

} // namespace

PlayerCutControls::PlayerCutControls(QWidget* parent)
    : QWidget(parent)
{
    m_frame = new LoomPane(this);
    m_frame->setObjectName("cutWidgetFrame");
    auto* frameLayout = new QHBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);

    struct ButtonEntry
    {
        int control;
        const char* name;
        const char* actionId;
        const char* hotkey;
        const char* icon;
    };
    const ButtonEntry entries[] = {
        {Begin, "cutWidgetBeginButton", "CutBeginTime", "[", "zone-in"},
        {End, "cutWidgetEndButton", "CutEndTime", "]", "zone-out"},
        {Cut, "cutWidgetCutButton", "Cut", "Delete", "edit-cut"},
    };
    for (const ButtonEntry& entry : entries) {
        auto* button = new QPushButton(this);
        button->setObjectName(entry.name);
        button->setProperty("actionId", QString(entry.actionId));
        button->setProperty("hotkey", QString(entry.hotkey));
        button->setFocusPolicy(Qt::NoFocus);
        // The icon is empty if the current icon theme has no icon of this name.
        button->setIcon(QIcon::fromTheme(entry.icon));
        button->setIconSize(QSize(22, 22));
        button->setFixedSize(36, 30);
        m_buttons[entry.control] = button;
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_frame);
    // The stretch comes before the buttons and takes up the spare width, which pushes them to the
    // far end of the row.
    frameLayout->addStretch();
    for (int control : {Begin, End, Cut})
        frameLayout->addWidget(m_buttons[control]);
    frameLayout->setSpacing(4);

    connect(m_buttons[Begin], &QPushButton::clicked, this, [this] {
        // Copied before the loop, so each observer gets the same time even if one of them causes
        // the stored time to change.
        const avTime t = m_playbackTime;
        PerformForEachEventHandler(
            [t](Adapters::ICutSettingsViewEventObserver* o) { o->OnCutBeginTimeChanged(t); });
    });
    connect(m_buttons[End], &QPushButton::clicked, this, [this] {
        const avTime t = m_playbackTime;
        PerformForEachEventHandler(
            [t](Adapters::ICutSettingsViewEventObserver* o) { o->OnCutEndTimeChanged(t); });
    });
    connect(m_buttons[Cut], &QPushButton::clicked, this, [this] {
        PerformForEachEventHandler([](Adapters::ICutSettingsViewEventObserver* o) { o->OnCutRequested(); });
    });
    SetTexts();
}

PlayerCutControls::~PlayerCutControls() = default;

// Runs at the end of the constructor and again on a language change; it relies on all three
// buttons being in the map.
void PlayerCutControls::SetTexts()
{
    m_buttons[Begin]->setToolTip(Tr("Begin"));
    m_buttons[End]->setToolTip(Tr("End"));
    m_buttons[Cut]->setToolTip(Tr("Delete fragment. Cut out the currently selected fragment."));
}

QPushButton* PlayerCutControls::GetButton(int control) const
{
    const auto it = m_buttons.find(control);
    return it == m_buttons.end() ? nullptr : it->second.data();
}

bool PlayerCutControls::IsControlEnabled(int control) const
{
    const QPushButton* button = GetButton(control);
    return button && button->isEnabled();
}

// Numbers without a button here, such as Undo and Redo, are ignored.
void PlayerCutControls::SetControlEnabled(int control, bool enabled)
{
    if (QPushButton* button = GetButton(control))
        button->setEnabled(enabled);
}

void PlayerCutControls::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        SetTexts();
}

} // namespace Velmora::Converter::Details
