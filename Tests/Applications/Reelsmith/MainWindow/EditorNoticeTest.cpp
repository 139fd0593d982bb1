// The notice of a save without converting in the editor, shown for real on the test display over
// the editor, a modal window. A test of its own: the editor's player makes an OpenGL context, whose
// driver keeps allocations to the end of the process.
#include "NoticeFixture.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/ItemLosslessSaverWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"
#include "Applications/Reelsmith/Widgets/DynamicIconButton.h"
#include "Support/ModelItems.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>

using namespace Velmora;
using Velmora::Test::InFrontOf;
using Velmora::Test::NoticeInFront;

namespace {

// "Save without converting" in the editor, a modal window, and no file manager could show the
// saved file: the notice naming its folder comes up over the editor, parented to it, with the
// keyboard (under it, the user could neither see nor close it while the editor is open).
TEST_F(NoticeInFront, TheEditorsNoticeComesUpOverTheEditor)
{
    SKIP_WITHOUT_OPENGL(); // the editor's player
    const QString clip = m_folder.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), clip));
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath("out")));
    Mediator top(*m_window, m_model, nullptr);
    top.GetTranscoderMediator()->GetDestinationDirectoryMediator()->SetDestinationDirectory(
        m_folder.filePath("out"));
    m_window->AddFiles({clip});
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        const std::vector<unsigned int> uids = m_model.GetItemUids();
        const ItemStatePtr state = uids.empty() ? nullptr : m_model.GetItemState(uids[0]);
        return state && state->status != DIS_ANALYSING;
    }));
    const unsigned int uid = m_model.GetItemUids()[0];
    Velmora::Test::Edit(m_model, uid, [](DataItem& item) { item.SetLosslessAllowed(true); });
    m_window->show();
    m_window->activateWindow();

    // The user picks the file and opens the editor on its rotate page.
    Ui_MainFormClass& ui = m_window->GetUi();
    const QModelIndex row = ui.files->model()->index(0, 0);
    ui.files->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui.files->setCurrentIndex(row);
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        ui.menuEdit->aboutToShow();
        return ui.actionRotate->isEnabled();
    }));
    ui.actionRotate->trigger();
    PlayerWidget* editor = top.GetPlayerMediator()->GetPlayerWindow();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        return editor->isVisible() && QApplication::activeModalWidget() == editor
            && QApplication::activeWindow() == editor;
    }));
    EffectController& controller = *top.GetPlayerMediator()->GetEffectMediator()->GetEffectController();
    auto* rotate = dynamic_cast<RotateSettingsWidget*>(controller.GetEditor(GUI_EFFECT_ROTATE));
    ASSERT_NE(rotate, nullptr);
    QTest::mouseClick(rotate->GetButton(NAME_EFFECT_ROTATE_CLOCKWISE), Qt::LeftButton);
    controller.OnApply();
    ProgressButton* save = rotate->GetLosslessSaver()->GetSaveButton();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return save->isEnabled() && save->isVisible(); }));
    QTest::mouseClick(save, Qt::LeftButton);

    const auto notice = [&] {
        return editor->findChild<QMessageBox*>("openFolderNotice", Qt::FindDirectChildrenOnly);
    };
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return InFrontOf(notice(), editor); }))
        << "active: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
        << ", the main window's notice: " << (Notice("openFolderNotice") ? "yes" : "no");
    EXPECT_EQ(notice()->informativeText(), m_folder.filePath("out"));
}

} // namespace
