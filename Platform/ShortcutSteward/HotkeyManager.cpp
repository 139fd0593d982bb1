/*
 * Keeps one entry per hotkey id and turns it into live Qt shortcuts. Widgets, loaded tables and
 * code all change entries through EntryFor and then call Apply, which rebuilds the shortcuts from
 * the entry and the enabled flag. Shortcuts made here, and key presses seen by the event filter,
 * end in Activate, which clicks a button or triggers listeners; actions get the sequence as their
 * own shortcut and fire through Qt. The manager starts disabled, so sequences are stored but do
 * nothing until Enable(true).
 */
#include "HotkeyManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include <glog/logging.h>

#include <optional>

namespace Velmora::App {

// Everything known about one id. The objects belong to others, so they are held by QPointer, which
// turns null when one is destroyed; Apply drops the null ones.
struct HotkeyManager::Entry
{
    QKeySequence sequence;
    // A sequence from a loaded table or from SetHotkey wins over the widgets' own "hotkey".
    bool fixed = false;
    QString description;
    std::vector<QPointer<QAction>> actions;
    std::vector<QPointer<QAbstractButton>> buttons;
    std::vector<QPointer<HotkeyListener>> listeners;
    // Shortcuts made by the manager (for buttons and listeners); owned by their widgets.
    std::vector<QPointer<QShortcut>> shortcuts;
};

namespace {

QString IdOf(const QObject* object)
{
    const QVariant id = object->property(HotkeyManager::ActionIdProperty);
    if (id.isValid())
        return id.toString();
    return {};
}

// A missing property gives nullopt and one with empty text gives an empty sequence; the collecting
// code lets neither replace a sequence it already has.
std::optional<QKeySequence> SequenceOf(const QObject* object)
{
    const QVariant hotkey = object->property(HotkeyManager::HotkeyProperty);
    if (!hotkey.isValid())
        return std::nullopt;
    return QKeySequence(hotkey.toString(), QKeySequence::PortableText);
}

template <typename T>
void Prune(std::vector<QPointer<T>>& list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<T>& p) { return p.isNull(); }),
               list.end());
}

template <typename T>
bool Contains(const std::vector<QPointer<T>>& list, T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

HotkeyManager::HotkeyManager(QWidget* parent)
    : QObject(parent)
{
}

HotkeyManager::~HotkeyManager()
{
    // The shortcuts are children of widgets that may outlive the manager, so they are deleted
    // here. One that went with its widget is null by now, and deleting null does nothing.
    for (auto& [id, entry] : m_entries) {
        for (const QPointer<QShortcut>& shortcut : entry->shortcuts)
            delete shortcut.data();
    }
}

HotkeyManager::Entry& HotkeyManager::EntryFor(const QString& id)
{
    // Entries live on the heap and are not erased while the manager exists, so the returned
    // reference stays valid when other ids are added.
    auto& slot = m_entries[id];
    if (!slot)
        slot = std::make_unique<Entry>();
    return *slot;
}

void HotkeyManager::InitHotkeysFromQWidget(QWidget* root)
{
    if (!root)
        return;
    AddWindow(root->window());
    std::vector<QObject*> objects;
    objects.push_back(root);
    for (QObject* child : root->findChildren<QObject*>())
        objects.push_back(child);
    // findChildren sees only owned objects, while a widget can show an action that something else
    // owns, so the action lists are read as well. An action may be gathered several times; the
    // Contains checks below keep one.
    for (QAction* action : root->actions())
        objects.push_back(action);
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        for (QAction* action : widget->actions())
            objects.push_back(action);
    }

    std::vector<QString> touched;
    for (QObject* object : objects) {
        auto* action = qobject_cast<QAction*>(object);
        auto* button = qobject_cast<QAbstractButton*>(object);
        if (!action && !button)
            continue;
        QString id = IdOf(object);
        // An action without an id goes by its object name, so that a loaded table can give
        // it a hotkey it does not have yet.
        if (id.isEmpty() && action)
            id = action->objectName();
        if (id.isEmpty())
            continue;
        Entry& entry = EntryFor(id);
        // Unless the sequence is fixed, a non-empty "hotkey" property comes first and the action's
        // own shortcut only fills a gap: with shortcut Ctrl+O and property "Ctrl+P" the entry gets
        // Ctrl+P. The shortcut has to be read before Apply, which clears it on the action while
        // the manager is disabled.
        if (!entry.fixed) {
            if (const auto sequence = SequenceOf(object); sequence && !sequence->isEmpty())
                entry.sequence = *sequence;
            else if (action && entry.sequence.isEmpty())
                entry.sequence = action->shortcut();
        }
        if (action && !Contains(entry.actions, action)) {
            entry.actions.emplace_back(action);
            // Menu texts mark their mnemonic with '&', which does not belong in a description.
            if (entry.description.isEmpty())
                entry.description = action->text().remove('&');
        }
        if (button && !Contains(entry.buttons, button))
            entry.buttons.emplace_back(button);
        touched.push_back(id);
    }
    // Applied after all objects are merged, because a button gets a shortcut of its own only if
    // its id has no action.
    for (const QString& id : touched)
        Apply(id, EntryFor(id));
    // Listener hotkeys work in every window collected so far.
    for (auto& [id, entry] : m_entries) {
        if (!entry->listeners.empty())
            Apply(id, *entry);
    }
}

void HotkeyManager::AddWindow(QWidget* window)
{
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [](const QPointer<QWidget>& w) { return w.isNull(); }),
                    m_windows.end());
    if (window && !Contains(m_windows, window))
        m_windows.emplace_back(window);
}

void HotkeyManager::Enable(bool enable)
{
    if (m_enabled == enable)
        return;
    m_enabled = enable;
    // Entries keep their sequences while disabled, so enabling again restores the same hotkeys.
    for (auto& [id, entry] : m_entries)
        Apply(id, *entry);
}

void HotkeyManager::LoadHotkeys(const Core::Property& table, bool replaceAll)
{
    // The table is read in full before any entry changes. If an id appears twice, the later valid
    // row wins.
    std::map<QString, QKeySequence> loaded;
    for (const Core::Property& item : table) {
        const Core::Property* idNode = item.GetChild(ActionIdProperty);
        const Core::Property* hotkeyNode = item.GetChild(HotkeyProperty);
        std::string id;
        std::string text;
        if (!idNode || !idNode->TryGetValueT(id) || id.empty()) {
            LOG(WARNING) << "Hotkey entry \"" << item.GetName() << "\" has no action id";
            continue;
        }
        // A row without a hotkey node passes with empty text and so removes the hotkey, just like
        // an empty one.
        if (hotkeyNode && !hotkeyNode->TryGetValueT(text)) {
            LOG(WARNING) << "Hotkey of \"" << id << "\" is not a text";
            continue;
        }
        const QString portable = QString::fromStdString(text);
        const QKeySequence sequence(portable, QKeySequence::PortableText);
        // Blank text is a wish to remove the hotkey; text that is not blank but yields no sequence
        // is an error and is skipped.
        if (!portable.trimmed().isEmpty() && sequence.isEmpty()) {
            LOG(WARNING) << "Hotkey \"" << text << "\" of \"" << id << "\" is not a key sequence";
            continue;
        }
        loaded[QString::fromStdString(id)] = sequence;
    }
    if (replaceAll) {
        for (auto& [id, entry] : m_entries) {
            if (!loaded.count(id)) {
                entry->sequence = QKeySequence();
                // Fixed although empty, so that collecting the widgets again does not bring their
                // own hotkey back.
                entry->fixed = true;
            }
        }
    }
    for (const auto& [id, sequence] : loaded) {
        Entry& entry = EntryFor(id);
        entry.sequence = sequence;
        entry.fixed = true;
    }
    for (auto& [id, entry] : m_entries)
        Apply(id, *entry);
    VLOG(30) << "Loaded " << loaded.size() << " hotkeys";
}

void HotkeyManager::RegisterHotkey(const QString& id, HotkeyListener* listener, const QString& description)
{
    // Registering gives the id no sequence of its own: until a table, a widget or SetHotkey
    // supplies one, the listener stays silent. A null listener just updates the description.
    Entry& entry = EntryFor(id);
    if (listener && !Contains(entry.listeners, listener))
        entry.listeners.emplace_back(listener);
    if (!description.isEmpty())
        entry.description = description;
    Apply(id, entry);
}

void HotkeyManager::SetHotkey(const QString& id, const QKeySequence& sequence)
{
    Entry& entry = EntryFor(id);
    entry.sequence = sequence;
    entry.fixed = true;
    Apply(id, entry);
}

QKeySequence HotkeyManager::GetHotkey(const QString& id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? QKeySequence() : it->second->sequence;
}

QString HotkeyManager::GetDescription(const QString& id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? QString() : it->second->description;
}

QStringList HotkeyManager::GetIds() const
{
    QStringList ids;
    for (const auto& [id, entry] : m_entries)
        ids << id;
    return ids;
}

// Rebuilds the id's shortcuts from scratch, so it can be called after any change and any number of
// times.
void HotkeyManager::Apply(const QString& id, Entry& entry)
{
    Prune(entry.actions);
    Prune(entry.buttons);
    Prune(entry.listeners);
    // A hotkey may be changed from its own activation: retire the old shortcuts, delete later.
    for (const QPointer<QShortcut>& shortcut : entry.shortcuts) {
        if (shortcut) {
            // Disabled at once because Qt treats two enabled shortcuts with the same key in one
            // window as ambiguous and activates neither, and the old one lives on until the event
            // loop deletes it.
            shortcut->setEnabled(false);
            shortcut->disconnect(this);
            shortcut->deleteLater();
        }
    }
    entry.shortcuts.clear();

    // Being disabled is handled as an empty sequence: actions lose their shortcut and no new
    // shortcuts are made.
    const QKeySequence active = m_enabled ? entry.sequence : QKeySequence();
    for (const QPointer<QAction>& action : entry.actions)
        action->setShortcut(active);
    if (active.isEmpty())
        return;

    auto makeShortcut = [&](QWidget* parent, Qt::ShortcutContext context) {
        auto* shortcut = new QShortcut(active, parent);
        shortcut->setContext(context);
        shortcut->setObjectName("hotkey_" + id);
        // The manager is the connection's receiver, which is what lets disconnect(this) above cut
        // off a retired shortcut.
        connect(shortcut, &QShortcut::activated, this, [this, id, shortcut] { Activate(id, shortcut); });
        entry.shortcuts.emplace_back(shortcut);
    };
    // A button with an action of the same id is reached through the action.
    if (entry.actions.empty()) {
        for (const QPointer<QAbstractButton>& button : entry.buttons)
            makeShortcut(button, Qt::WindowShortcut);
    }
    // Listeners have no widget to hang a shortcut on, so each open window gets one. Windows
    // collected later are covered when InitHotkeysFromQWidget applies listener entries again.
    if (entry.actions.empty() && entry.buttons.empty() && !entry.listeners.empty()) {
        for (const QPointer<QWidget>& window : m_windows) {
            if (window)
                makeShortcut(window, Qt::WindowShortcut);
        }
    }
}

void HotkeyManager::Activate(const QString& id, QShortcut* shortcut)
{
    if (!m_enabled)
        return;
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    Entry& entry = *it->second;
    // An open popup (a menu, a drop-down) has the keyboard: the window's hotkeys wait, and its
    // Escape closes the popup as the popup itself would.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        if (entry.sequence == QKeySequence(Qt::Key_Escape))
            popup->close();
        return;
    }
    // Only the button whose shortcut fired is clicked; QShortcut already picked a visible one.
    if (shortcut) {
        // The parent tells the two kinds of shortcut apart: a button for a button hotkey, a window
        // for a listener hotkey.
        if (auto* button = qobject_cast<QAbstractButton*>(shortcut->parent())) {
            if (button->isEnabled())
                button->click();
            emit HotkeyActivated(id);
            return;
        }
    }
    // Loops over a copy, because a listener may change hotkeys and Apply would then prune the list
    // being walked. A listener deleted on the way reads as null in the copy.
    for (const QPointer<HotkeyListener>& listener : std::vector<QPointer<HotkeyListener>>(entry.listeners)) {
        if (listener)
            emit listener->triggered();
    }
    emit HotkeyActivated(id);
}

bool HotkeyManager::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_enabled || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    // An open popup (a menu, a drop-down) owns the keyboard: Escape closes it.
    if (QApplication::activePopupWidget())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_unknown || key->key() == 0)
        return false;
    // One press is one key with its modifiers, so a sequence of several strokes such as "Ctrl+K,
    // Ctrl+C" is no exact match and does not fire from here.
    const QKeySequence pressed(int(key->modifiers()) | key->key());
    // Ids are walked in map order and the first match takes the key.
    for (auto& [id, entry] : m_entries) {
        if (entry->listeners.empty() || entry->sequence.isEmpty()
            || entry->sequence.matches(pressed) != QKeySequence::ExactMatch)
            continue;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the key so that it arrives here as a key press.
            event->accept();
            return true;
        }
        Activate(id);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Velmora::App
