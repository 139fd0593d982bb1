// The preset panel inside the real program: a preset chosen in the panel drives the next
// conversion, whose output is probed.
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Presets/AccelerationCapabilitiesHandler.h"
#include "Applications/Reelsmith/Presets/PresetItemRoles.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"
#include "Applications/Reelsmith/Presets/PresetsWidget.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "MediaEngine/Probe.h"
#include "Support/DialogAnswerer.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Velmora;

namespace {

// Runs the window, mediator and model together and works the preset panel through its own slots.
// The first test follows capability reports from the conversion side, across a worker thread, to
// the badges on the panel's items. The second picks a preset in the panel, converts a file and
// probes the output. Reports, analysis and conversion finish asynchronously, so each step waits on
// the event loop before it reads results, and the mediator is torn down before the form it was
// built on.
constexpr int kTimeout = Velmora::Test::kGenerousMs;

// The conversion side registers the panel's badge handler with the features manager: its
// report (every catalogue preset, no hardware on this machine) reaches the handler, and a
// report naming stream copy puts the badge on the panel's existing Popular items.
TEST(PresetsInProgram, FeaturesManagerReportsReachPanelBadges)
{
    qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath("").toUtf8());
    Util::ScopedSystemActions actions;
    Velmora::Test::DialogAnswerer alerts{QMessageBox::Ok};
    TranscoderModel model;
    auto form = std::make_unique<MainForm>(model);
    auto mediator = std::make_unique<Mediator>(*form, model, nullptr);
    PresetsWidget* panel = form->GetPresetsWidget();
    ASSERT_TRUE(panel);
    const auto handler = panel->GetAccelerationHandler();
    ASSERT_TRUE(handler);
    const auto storage = mediator->GetTranscoderMediator()->GetPresetsController()->GetPresetStorage();

    // The first report arrives some time after the mediator is built, so the test waits for the
    // map to fill instead of reading it directly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handler->GetPresetsCapabilities().empty(); }, kTimeout));
    const auto& reported = handler->GetPresetsCapabilities();
    // One entry per stored preset, including those without any acceleration.
    EXPECT_EQ(reported.size(), storage->GetPresets().size());
    for (const auto& entry : reported)
        EXPECT_EQ(int(entry.second), 0) << entry.first;
    QListWidget* popular = panel->GetListWidgetByGroup(static_cast<PresetGroupType>(0));
    ASSERT_GT(popular->count(), 0);
    QListWidgetItem* first = popular->item(0);
    // The value an item carries while its capability is 0; the stream-copy report below turns it
    // into 267.
    EXPECT_EQ(first->data(AccelerationIconRole).toInt(), 266);

    // A stream-copy report, as the manager's worker thread would send it.
    auto capabilities = reported;
    // Only the first Popular preset changes in the copied report, so any other badge that changes
    // is a mistake the loop below catches.
    capabilities[first->data(PresetIdRole).toString().toStdString()] = static_cast<TranscodingFeatures>(1);
    QSignalSpy update(handler.get(), &AccelerationCapabilitiesHandler::UpdateCurrentPresetAcceleration);
    // The thread is joined before the event loop runs again, so the adapter must hand over its
    // report without waiting for the UI thread. The badges change later, during the wait on the
    // signal.
    std::thread worker([&] { handler->GetFeaturesAdapter()->SetPresetsCapabilities(capabilities); });
    worker.join();
    ASSERT_TRUE(update.wait(kTimeout));
    EXPECT_EQ(first->data(AccelerationIconRole).toInt(), 267);
    for (int i = 1; i < popular->count(); ++i)
        if (popular->item(i)->data(PresetIdRole) != first->data(PresetIdRole)) {
            EXPECT_EQ(popular->item(i)->data(AccelerationIconRole).toInt(), 266);
        }

    // The manager's next report (settings re-read) carries no stream copy for presets again.
    mediator->GetTranscoderMediator()->OnSettingsChanged();
    // The spy has already seen one signal; wait succeeds only on a further one, so this is the
    // second report.
    ASSERT_TRUE(update.wait(kTimeout));
    EXPECT_EQ(first->data(AccelerationIconRole).toInt(), 266);
    // Explicit order: the mediator was given the form, so it must go while the form still exists.
    mediator.reset();
    form.reset();
}

TEST(PresetsInProgram, ChosenPresetDrivesTheNextConversion)
{
    qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath("").toUtf8());
    Util::ScopedSystemActions actions;
    Velmora::Test::DialogAnswerer alerts{QMessageBox::Ok};
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    TranscoderModel model;
    auto form = std::make_unique<MainForm>(model);
    auto mediator = std::make_unique<Mediator>(*form, model, nullptr);
    TranscoderMediator* conversion = mediator->GetTranscoderMediator().get();
    conversion->GetDestinationDirectoryMediator()->SetDestinationDirectory(output.path());
    PresetsWidget* panel = form->GetPresetsWidget();
    ASSERT_TRUE(panel);

    // Audio page, the MP3 group, its first preset.
    panel->OnTabGroupClicked(3);
    QListWidget* audio = panel->GetCurrentListWidget();
    QListWidgetItem* mp3Group = nullptr;
    for (int i = 0; i < audio->count(); ++i)
        if (audio->item(i)->data(PresetGroupTagRole).toString() == "format_mp3")
            mp3Group = audio->item(i);
    ASSERT_TRUE(mp3Group);
    panel->OnGroupItemActivated(mp3Group);
    QListWidget* popup = panel->GetPopupList();
    ASSERT_GT(popup->count(), 0);
    // The popup's last row is the one activated. Its id is what the controller's current preset
    // and the top Popular item are compared with later.
    QListWidgetItem* row = popup->item(popup->count() - 1);
    const std::string presetId = row->data(PresetIdRole).toString().toStdString();
    panel->OnPresetItemActivated(row);
    ASSERT_TRUE(conversion->GetPresetsController()->GetCurrentPreset());
    EXPECT_EQ(conversion->GetPresetsController()->GetCurrentPreset()->GetId(), presetId);

    form->AddFiles({Velmora::Test::FixturePath("video_tone.mp4")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto uids = model.GetItemUids();
            // The count is tested first, so uids[0] is read only when an item exists.
            return uids.size() == 1 && model.GetItemState(uids[0])->status != DIS_ANALYSING;
        },
        kTimeout));
    // Created before the start signal, so the spy is already listening when the batch completes.
    QSignalSpy completed(form.get(), &MainForm::AllTranscodingCompleted);
    emit form->ConvertStartClicked();
    ASSERT_TRUE(completed.wait(kTimeout));
    // The batch can report completion before the model drops its converting flag, so both are
    // awaited before the item is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(model.GetStatus() & TMS_CONVERTING); }, kTimeout));

    const ItemStatePtr item = model.GetItemState(model.GetItemUids().front());
    ASSERT_EQ(item->status, DIS_FINISHED);
    const std::string path = item->destination;
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).suffix(), "mp3");
    const Media::MediaInfo info = Media::Probe(path, Media::ExpectedInput::Unchecked());
    // Checks the streams in the file itself, as the extension alone would not show that the video
    // was left out and the audio really encoded as MP3.
    EXPECT_FALSE(info.HasVideo());
    ASSERT_TRUE(info.MainAudio());
    EXPECT_EQ(info.MainAudio()->codecName, "mp3");

    // The conversion start put the preset first among the popular ones.
    QListWidget* popular = panel->GetListWidgetByGroup(static_cast<PresetGroupType>(0));
    ASSERT_GT(popular->count(), 0);
    EXPECT_EQ(popular->item(0)->data(PresetIdRole).toString().toStdString(), presetId);

    mediator.reset();
    form.reset();
}

} // namespace
