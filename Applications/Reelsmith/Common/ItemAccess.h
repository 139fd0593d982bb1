#pragma once
// How the windows reach the list's items without touching them: they read the state the model
// last published, ask for a private copy to edit or to play (made on the model's thread, after
// the changes asked for before), and hand their edits back to the model's thread. The model's
// adapter forwards to TranscoderModel; tests put a map of items in its place.
//
// DeliverCopy brings a copy to the GUI thread: `use` runs there (at once when the copy came on
// that thread), unless `context` is gone by then. OnThreadOf wraps a `then` the same way.
//
// Threads: the interface's calls from any thread; DeliverCopy from the GUI thread.

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/ItemState.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <utility>

namespace Velmora {

class IItemAccess
{
public:
    virtual ~IItemAccess() = default;
    // As last published; null: not listed.
    virtual ItemStatePtr GetItemState(unsigned int uid) const = 0;
    // A private clone of the listed item (null: not listed), to `then` on any thread.
    virtual void CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then) = 0;
    // Runs `apply` on the listed item on the owner's thread, announces the change, then `then`.
    virtual void UpdateItem(unsigned int uid, std::function<void(DataItem&)> apply,
                            std::function<void()> then) = 0;
};

class ModelItemAccess final : public IItemAccess
{
public:
    explicit ModelItemAccess(TranscoderModel& model)
        : m_model(model)
    {
    }
    ItemStatePtr GetItemState(unsigned int uid) const override { return m_model.GetItemState(uid); }
    void CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then) override
    {
        m_model.CopyItem(uid, std::move(then));
    }
    void UpdateItem(unsigned int uid, std::function<void(DataItem&)> apply,
                    std::function<void()> then) override
    {
        m_model.UpdateItem(uid, std::move(apply), std::move(then));
    }

private:
    TranscoderModel& m_model;
};

// Runs `fn` on `thread` (at once when called there), unless `alive` is gone by then. qApp, which
// outlives every window, carries the call; `alive` is read on `thread` only.
inline void RunOnThread(const QPointer<QObject>& alive, QThread* thread, std::function<void()> fn)
{
    if (QThread::currentThread() == thread) {
        if (alive)
            fn();
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, fn = std::move(fn)] {
            if (alive)
                fn();
        },
        Qt::QueuedConnection);
}

inline std::function<void()> OnThreadOf(QObject* context, std::function<void()> fn)
{
    return [alive = QPointer<QObject>(context), thread = context->thread(), fn = std::move(fn)] {
        RunOnThread(alive, thread, fn);
    };
}

inline void DeliverCopy(IItemAccess& items, unsigned int uid, QObject* context,
                        std::function<void(DataItemPtr)> use)
{
    items.CopyItem(uid,
                   [alive = QPointer<QObject>(context), thread = context->thread(),
                    use = std::move(use)](DataItemPtr copy) {
                       RunOnThread(alive, thread, [use, copy = std::move(copy)] { use(copy); });
                   });
}

} // namespace Velmora
