#pragma once
// The use case of cutting. CutInteractor keeps the current selection, sets up the presenter's
// bounds and the default selection and turns the presenter's requests into undoable actions;
// CutAction is one undoable cut; EffectActionController is the linear undo/redo list of actions,
// which also switches the presenter's Undo and Redo controls. GUI thread only.

#include "Applications/Reelsmith/Cut/Entities/IEntities.h"
#include "Applications/Reelsmith/Cut/UseCases/ICutController.h"
#include "Applications/Reelsmith/Cut/UseCases/ICutPresenter.h"

#include <deque>
#include <memory>

namespace Velmora::Converter::UseCases {

class CutAction : public Entities::IEffectAction, public Core::EventHandlerList<ICutActionEventObserver>
{
public:
    CutAction(std::shared_ptr<Entities::IItem> item, std::shared_ptr<Entities::IItemEditor> editor,
              std::shared_ptr<ICutPresenter> presenter, std::shared_ptr<ICutController> controller);
    ~CutAction() override;

    void SetMinTime(avTime time);
    // The interval to cut (output time); the presenter's bounds become the minimum time and the
    // item's output duration.
    void SetInterval(avTime begin, avTime end);

    void Exec() override;
    void Undo() override;
    void Redo() override;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

class EffectActionController : public Entities::IEffectActionController
{
public:
    explicit EffectActionController(std::shared_ptr<ICutPresenter> presenter);
    ~EffectActionController() override;

    void AddAction(const std::shared_ptr<Entities::IEffectAction>& action) override;
    void Exec() override;
    void Undo() override;
    void Redo() override;
    void Clear() override;

    size_t GetSize() const { return m_actions.size(); }
    size_t GetCursor() const { return m_cursor; }

private:
    std::deque<std::shared_ptr<Entities::IEffectAction>> m_actions;
    size_t m_cursor = 0;
    std::shared_ptr<ICutPresenter> m_presenter;
};

class CutInteractor : public Entities::ICutInteractor
{
public:
    static constexpr int kDefaultPercent = 33;

    CutInteractor(std::shared_ptr<Entities::IItem> item, std::shared_ptr<Entities::IItemEditor> editor,
                  std::shared_ptr<Entities::IPlayer> player, std::shared_ptr<ICutPresenter> presenter,
                  std::shared_ptr<ICutController> controller);
    ~CutInteractor() override;

    void SetInterval(int type) override;
    void ClearHistory() override;
    bool IsDefaultInterval() const override;
    bool IsValidInterval() const override;

    // The selection, for tests.
    avTime GetBegin() const;
    avTime GetEnd() const;
    const EffectActionController& GetActions() const;

    // The default selection of an output of `duration`.
    static std::pair<avTime, avTime> DefaultInterval(avTime duration);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora::Converter::UseCases
