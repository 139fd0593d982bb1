#include "PlayerMediator.h"

namespace Velmora {

PlayerMediator::PlayerMediator(MainForm& mainForm, IDataItemSourceChangeable& source,
                               const std::shared_ptr<App::HotkeyManager>& hotkeys)
    : m_mainForm(mainForm)
    , m_source(source)
    , m_hotkeys(hotkeys)
    , m_effectMediator(std::make_shared<EffectMediator>())
{
}

PlayerMediator::~PlayerMediator() = default;

void PlayerMediator::OnCurrentItemChanged(uint32_t itemUid)
{
    if (itemUid != 0 && m_source.GetItemByUid(itemUid)) {
        if (itemUid == m_currentItemUid)
            return;
        m_currentItemUid = itemUid;
        PlayerStop();
        return;
    }
    PlayerStop();
    m_currentItemUid = 0;
}

void PlayerMediator::OnItemClicked(uint32_t itemUid)
{
    OnCurrentItemChanged(itemUid);
}

void PlayerMediator::OnItemChange(uint32_t itemUid)
{
    OnCurrentItemChanged(itemUid);
}

void PlayerMediator::OnPresetConfigured()
{
}

void PlayerMediator::PlayerStop()
{
    m_playing = false;
}

void PlayerMediator::UpdatePlayerWindowTitle()
{
}

void PlayerMediator::Update()
{
}

} // namespace Velmora
