#pragma once
// Base of every effect editor and of the player's control panel (the trim editor). An editor
// works on one item, the working copy the effect controller keeps for the selected list item,
// and writes its settings straight into that item's edit streams while the user edits.
// GUI thread only.

#include "TranscodeBase/TranscoderModel.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Converter {

class AbstractItemEditor : public QWidget
{
    Q_OBJECT

public:
    explicit AbstractItemEditor(QWidget* parent = nullptr);
    ~AbstractItemEditor() override;

    // Where items are fetched by uid; assigned once before any other call.
    void SetItemSource(IDataItemSource* source) { m_source = source; }

    // A newly selected item: recomputes the applied flag; the current item stays as it is.
    virtual void OnActiveItemChanged(unsigned int uid);
    // The page is opened: takes the active item, resets the controls, Apply off.
    virtual void SetEditorActive();
    // The page is left: the current item is released.
    virtual void SetEditorInactive();
    virtual bool IsEditorActive() const;
    virtual bool IsAppliedEffect() const;
    // Removes the editor's settings of `tag` from the current item.
    virtual void ResetEffects(const std::string& tag);
    // Marks the effect applied (the settings are in the item already).
    virtual void ApplyEffect();
    // Puts every control back to its default without writing into the item.
    virtual void ResetToDefaults() = 0;
    virtual bool HasDefaultSettings();
    virtual std::string GetEffectTag() const;

    void SetApplied(bool applied) { m_applied = applied; }
    // Whether `item` holds any of `classIds` under this editor's tag.
    bool ItemContainsEffects(const std::shared_ptr<DataItem>& item,
                             const std::vector<std::string>& classIds) const;

    unsigned int GetActiveUid() const { return m_activeUid; }
    const std::shared_ptr<DataItem>& GetCurrentItem() const { return m_currentItem; }
    const std::vector<std::string>& GetOwnedClassIds() const { return m_classIds; }

signals:
    void ChangeResetState(bool state);
    void ChangeApplyState(bool state);
    void ChangeAppliedState(bool state);
    void ItemChanged();

protected:
    IDataItemSource* m_source = nullptr;
    std::shared_ptr<DataItem> m_currentItem;
    unsigned int m_activeUid = 0;
    std::vector<std::string> m_classIds;
    bool m_applied = false;
};

} // namespace Velmora::Converter
