#pragma once

#include "Velmora/Core/Interfaces/Property.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QAction;
class QShortcut;
class QWidget;

namespace Velmora::App {

// Receives a named hotkey registered in code.
class HotkeyListener : public QObject
{
    Q_OBJECT
public:
    explicit HotkeyListener(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

signals:
    void triggered();
};

// Keeps the program's hotkeys by id. Ids come from the "actionId" dynamic property of actions and
// buttons (a named action without it goes by its object name), their key sequences from the
// "hotkey" property or the action's shortcut, and may be replaced by a loaded table. Actions get the sequence as their shortcut,
// buttons a window shortcut that clicks them, and listeners a shortcut in every window collected
// with InitHotkeysFromQWidget. Installed as an event filter, the manager also triggers listener
// hotkeys from key presses that reach the watched object. Nothing fires while disabled.
// GUI thread only.
class HotkeyManager : public QObject
{
    Q_OBJECT
public:
    // Dynamic properties read from widgets and actions.
    static constexpr const char ActionIdProperty[] = "actionId";
    static constexpr const char HotkeyProperty[] = "hotkey";

    explicit HotkeyManager(QWidget* parent = nullptr);
    ~HotkeyManager() override;

    // Collects the actions and buttons of `root` and its descendants that carry an id.
    void InitHotkeysFromQWidget(QWidget* root);
    void Enable(bool enable);
    bool IsEnabled() const { return m_enabled; }

    // Loads a table: each child holds the children "actionId" and "hotkey" (text in the portable
    // form, "Ctrl+O"; empty removes the hotkey). With `replaceAll` true the ids the table does
    // not name lose their hotkeys. Entries without an id or with an unreadable sequence are
    // skipped with a warning. Ids not collected yet keep the table's sequence for later.
    void LoadHotkeys(const Core::Property& table, bool replaceAll);

    // A hotkey used by code: `listener` is triggered by the id's sequence.
    void RegisterHotkey(const QString& id, HotkeyListener* listener, const QString& description);
    void SetHotkey(const QString& id, const QKeySequence& sequence);
    QKeySequence GetHotkey(const QString& id) const;
    QString GetDescription(const QString& id) const;
    QStringList GetIds() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A hotkey fired (after its action, button or listener was triggered).
    void HotkeyActivated(const QString& id);

private:
    struct Entry;
    Entry& EntryFor(const QString& id);
    void Apply(const QString& id, Entry& entry);
    // `shortcut`: the shortcut that fired, null when the key came through the event filter.
    void Activate(const QString& id, QShortcut* shortcut = nullptr);
    void AddWindow(QWidget* window);

    bool m_enabled = false;
    std::map<QString, std::unique_ptr<Entry>> m_entries;
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace Velmora::App
