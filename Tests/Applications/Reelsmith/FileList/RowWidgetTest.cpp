// The row widget and its parts: status texts, badge, output size, pickers, blocking, and one
// rendered row per state (PNG files in the artefact folder, to be looked at).

#include "RowWidgetFixture.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/FileList/EffectListWidget.h"

#include <QListWidget>

namespace {

TEST_F(RowWidget, StatusLineFollowsTheItem)
{
    const unsigned int uid = Add("video_tone.mp4");
    DataItemWidget* row = Row(uid);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->IsMainPageBuilt());
    EXPECT_EQ(StatusText(row), "");

    struct Case
    {
        DataItemStatus status;
        int mode;
        const char* text;
    };
    const Case cases[] = {
        {DIS_ANALYSING, 1, "Analyzing..."},
        {DIS_CONVERSION_ERROR, 4, "Transcoding error"},
        {DIS_CANNOT_OPEN, 4, "Cannot Open"},
        {DIS_UNSUPPORTED, 4, "Cannot Open"},
        {DIS_PROTECTED, 4, "Protected"},
        {DIS_EXPORTING, 1, "Exporting..."},
        {DIS_EXPORT_FAILED, 4, "Failed to export"},
        {DIS_EXPORT_APP_NOT_FOUND, 4, "Failed to export"},
        {DIS_UPLOAD_APP_NOT_FOUND, 4, "Failed to export"},
        {DIS_BURN_APP_NOT_FOUND, 4, "Failed to export"},
        {DIS_FINISHED, 2, "Finished"},
        {DIS_READY, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        Change(uid, [&](DataItem& item) { item.SetStatus(c.status); });
        EXPECT_EQ(row->findChild<Converter::StatusWidget*>("statusWidget")->GetMode(), c.mode);
        EXPECT_EQ(StatusText(row), c.text);
        EXPECT_FALSE(row->findChild<QProgressBar*>("conversionProgress")->isVisibleTo(row));
    }

    Change(uid, [](DataItem& item) {
        item.SetStatus(DIS_CONVERTING);
        item.SetProgress(57);
    });
    auto* bar = row->findChild<QProgressBar*>("conversionProgress");
    EXPECT_TRUE(bar->isVisibleTo(row));
    EXPECT_EQ(bar->value(), 57);
    EXPECT_EQ(bar->toolTip(), "57%");
    EXPECT_EQ(StatusText(row), "Converting...");
    // A paused batch: the converting row says so until the batch goes on.
    model.SetTranscoding(true, true);
    EXPECT_TRUE(WaitFor([&] { return StatusText(row) == "Paused"; })) << StatusText(row).toStdString();
    EXPECT_TRUE(bar->isVisibleTo(row));
    model.SetTranscoding(true, false);
    EXPECT_TRUE(WaitFor([&] { return StatusText(row) == "Converting..."; })) << StatusText(row).toStdString();
    model.SetTranscoding(false, false);

    // Low volume: a warning the user can click to boost.
    Change(uid, [](DataItem& item) {
        item.SetStatus(DIS_READY);
        item.SetLowVolume(true);
    });
    EXPECT_EQ(StatusText(row), "Low volume");
    Velmora::Test::DialogAnswerer answers(QMessageBox::Yes);
    QSignalSpy boost(list.get(), &MediaFileListModel::OpenAudioEditor);
    row->findChild<Converter::IconButton*>("statusButton")->click();
    ASSERT_EQ(answers.Messages().size(), 1u);
    EXPECT_EQ(answers.Messages()[0].title, "Low Volume");
    EXPECT_EQ(boost.count(), 1);
    // Normalising the volume in the item's audio adjustments answers the warning.
    Change(uid, [](DataItem& item) {
        Proc::EffectSettingsChain audio;
        audio.Set(std::make_shared<Proc::SettingsFilterAudioVolume>(1.0, true));
        item.SetAudioSettingsChain(audio);
    });
    EXPECT_EQ(StatusText(row), "");

    // An error click shows the item's error text.
    Change(uid, [](DataItem& item) {
        item.SetLowVolume(false);
        item.SetStatus(DIS_CONVERSION_ERROR);
        item.SetProcessingError(Proc::ProcessingError(Proc::CAN_NOT_CREATE_OUTPUT_FILE));
    });
    row->findChild<Converter::IconButton*>("statusButton")->click();
    ASSERT_EQ(answers.Messages().size(), 2u);
    EXPECT_EQ(answers.Messages()[1].level, 1);
    EXPECT_EQ(answers.Messages()[1].text, "Can not create output file");
    // The row names the cause where the pointer rests too, and only while it has an error.
    auto* line = row->findChild<Converter::StatusWidget*>("statusWidget");
    EXPECT_EQ(line->toolTip(), "Can not create output file");
    Change(uid, [](DataItem& item) {
        item.SetStatus(DIS_CONVERSION_ERROR);
        item.SetProcessingError(Proc::ProcessingError(Proc::NO_INPUT_AUDIO_STREAM_FOR_AUDIO_PRESET));
    });
    EXPECT_TRUE(line->toolTip().contains("without audio stream")) << line->toolTip().toStdString();
    Change(uid, [](DataItem& item) {
        item.SetStatus(DIS_FINISHED);
        item.SetProcessingError(Proc::ProcessingError());
    });
    EXPECT_EQ(line->toolTip(), "");
    // A conversion that skipped damaged frames finished, and its row says how many it skipped.
    Change(uid, [](DataItem& item) { item.SetDamagedFrames(3); });
    EXPECT_EQ(StatusText(row), "Finished");
    EXPECT_EQ(line->toolTip(), "Finished with 3 damaged frames skipped");
}

TEST_F(RowWidget, AccelerationBadgeAndOutputSize)
{
    const unsigned int uid = Add("video_tone.mp4");
    DataItemWidget* row = Row(uid);
    auto* badge = row->findChild<Converter::IconButton*>("accelerationButton");
    QSignalSpy availability(delegate, &DataItemDelegate::AccelerationAvailableChanged);
    EXPECT_FALSE(badge->isVisibleTo(row));

    Change(uid, [](DataItem& item) { item.SetTranscodingFeatures(TF_INTEL_2); });
    EXPECT_TRUE(badge->isVisibleTo(row));
    EXPECT_EQ(badge->getButtonText(), "Intel acceleration used");
    EXPECT_EQ(badge->property("accelerationType").toString(), "intel");
    EXPECT_EQ(availability.count(), 1);
    Change(uid, [](DataItem& item) { item.SetTranscodingFeatures(TF_NVIDIA); });
    Change(uid, [](DataItem& item) { item.SetTranscodingFeatures(TF_AMD); });
    EXPECT_EQ(badge->property("accelerationType").toString(), "amd");
    EXPECT_EQ(availability.count(), 1);
    Change(uid, [](DataItem& item) { item.SetTranscodingFeatures(TF_NONE); });
    EXPECT_FALSE(badge->isVisibleTo(row));
    EXPECT_EQ(availability.count(), 2);

    auto* quality = row->findChild<Converter::ComboBoxButton*>("outputQualityWidget");
    const SizePair size = list->data(list->GetIndexByUid(uid), MFMR_OUTPUT_SIZE).value<SizePair>();
    ASSERT_GT(size.first, 0u);
    auto sizeText = [](quint64 bytes) {
        return Util::FormatFileSize((long long)bytes, Util::PrecisionForFileSize((long long)bytes), 0, 1000);
    };
    const QString range = sizeText(size.first) == sizeText(size.second)
        ? sizeText(size.first)
        : sizeText(size.first) + " - " + sizeText(size.second);
    // The preset's own bitrate is its reference: a ratio of one is Good.
    EXPECT_EQ(quality->GetButtonText(), range + " (Good quality)");

    // A click asks for the editor; the button stays down only while that editor is open.
    QSignalSpy asked(row, &DataItemWidget::ItemQualityEditorRequested);
    quality->click();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(quality->isChecked());
    QWidget editor;
    const auto opens =
        QObject::connect(row, &DataItemWidget::ItemQualityEditorRequested, [&](uint32_t, QWidget* button) {
            qobject_cast<Converter::DropDownButton*>(button)->ShowDropDown(&editor);
        });
    quality->click();
    EXPECT_TRUE(quality->isChecked());
    editor.hide();
    EXPECT_FALSE(quality->isChecked());
    QObject::disconnect(opens);

    // An image output shows only the quality.
    const unsigned int image = Add("image.png", PresetOfFormat("png"));
    const QString text =
        Row(image)->findChild<Converter::ComboBoxButton*>("outputQualityWidget")->GetButtonText();
    EXPECT_FALSE(text.contains("(")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("quality")) << text.toStdString();
    // Its button opens the picture quality editor where the format has a quality setting.
    EXPECT_FALSE(Row(image)->findChild<Converter::ComboBoxButton*>("outputQualityWidget")->isEnabled());
    const unsigned int jpeg = Add("image.png", PresetOfFormat("jpg"));
    EXPECT_TRUE(Row(jpeg)->findChild<Converter::ComboBoxButton*>("outputQualityWidget")->isEnabled());
}

TEST_F(RowWidget, BlockedInterfaceKeepsActionsDisabled)
{
    const unsigned int uid = Add("video_tone.mp4");
    DataItemWidget* row = Row(uid);
    auto* edit = row->findChild<Converter::IconButton*>("editItemButton");
    auto* play = row->findChild<QPushButton*>("playButton");
    ASSERT_TRUE(edit->isEnabled());
    emit delegate->BlockingInterfaceSignal(true);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(play->isEnabled());
    Change(uid, [](DataItem&) {}); // a full update runs the access rules again
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(play->isEnabled());
    emit delegate->BlockingInterfaceSignal(false);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(play->isEnabled());

    // Rows made while blocked start blocked.
    emit delegate->BlockingInterfaceSignal(true);
    const unsigned int second = Add("video_2s.mp4");
    EXPECT_FALSE(Row(second)->findChild<Converter::IconButton*>("editItemButton")->isEnabled());
    emit delegate->BlockingInterfaceSignal(false);
}

TEST_F(RowWidget, OutputFormatIsComparedById)
{
    // A GIF output of a file without video disables editing, in every language.
    const unsigned int uid = Add("audio_mono.mp3", PresetOfFormat("gif"));
    DataItemWidget* row = Row(uid);
    EXPECT_FALSE(row->findChild<Converter::IconButton*>("editItemButton")->isEnabled());
    // A GIF's size cannot be adjusted: its quality button stays off, the rest of the row is on.
    ASSERT_FALSE(list->data(list->GetIndexByUid(uid), MFMR_OUTPUT_SIZE_ADJUSTABLE).toBool());
    EXPECT_FALSE(row->findChild<Converter::ComboBoxButton*>("outputQualityWidget")->isEnabled());
    EXPECT_TRUE(row->findChild<QPushButton*>("playButton")->isEnabled());

    // Pictures and GIFs hold no sound: their rows offer no audio track.
    for (const char* format : {"gif", "png"}) {
        const unsigned int video = Add("video_tone.mp4", PresetOfFormat(format));
        auto* picker = Row(video)->findChild<ComboBoxForMediaStreams*>("audioStreamsWidget");
        EXPECT_FALSE(picker->isEnabled()) << format;
        EXPECT_EQ(picker->GetButtonText(), "No audio") << format;
    }

    Change(uid, [](DataItem& item) { item.SetStatus(DIS_UNSUPPORTED); });
    for (const char* name : {"audioStreamsWidget", "subtitlesWidget", "outputQualityWidget", "editItemButton",
                             "outputFileNameEditButton", "playButton", "accelerationButton"})
        EXPECT_FALSE(row->findChild<QWidget*>(name)->isEnabled()) << name;
}

TEST_F(RowWidget, AudioPickerWritesTheChoiceAndNamesAreShownAsText)
{
    const unsigned int uid = Add("two_audio_subs.mkv");
    DataItemWidget* row = Row(uid);
    auto* picker = row->findChild<ComboBoxForMediaStreams*>("audioStreamsWidget");
    ASSERT_TRUE(picker->isEnabled());
    EXPECT_EQ(picker->GetPanel()->GetTrackBoxes().size(), 2);
    EXPECT_TRUE(picker->GetButtonText().startsWith("(2) "));

    QSignalSpy edits(row, &DataItemWidget::DataEdited);
    picker->GetPanel()->GetTrackBoxes()[1]->click(); // untick the second track
    picker->HideDropDown();
    picker->GetPanel()->show();
    picker->GetPanel()->hide();
    ASSERT_GE(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(2).toInt(), int(MFMR_SELECTED_AUDIO_STREAMS));
    const auto choice = edits.at(0).at(1).value<AudioChoice>();
    EXPECT_EQ(choice.first, 2u);
    EXPECT_EQ(choice.second, QVector<int>{0});
    // Made on the model's thread: the row shows it once the item's event came.
    EXPECT_TRUE(WaitFor([&] {
        return list->data(list->GetIndexByUid(uid), MFMR_SELECTED_AUDIO_STREAMS).toList() == QVariantList{0};
    }));
    Settle();

    // Filling the picker from the model writes nothing.
    edits.clear();
    row->Update();
    EXPECT_EQ(edits.count(), 0);

    // Names are plain text, and their tool tips show them escaped.
    for (auto* label : row->findChildren<QLabel*>("inputFileName"))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    Change(uid, [](DataItem& item) { item.SetTitle("<b>bold</b> & co.mkv"); });
    auto* name = row->findChild<Gui::ExtendedLabel*>("inputFileName");
    EXPECT_EQ(name->GetOriginalText(), "<b>bold</b> & co.mkv");
    EXPECT_TRUE(name->toolTip().contains("&lt;b&gt;bold&lt;/b&gt; &amp; co.mkv"))
        << name->toolTip().toStdString();
}

TEST_F(RowWidget, RowFirstSeenWhileConvertingIsCompleteAndBlocked)
{
    view->resize(1100, 200);
    std::vector<QString> names(30, "video_tone.mp4");
    const std::vector<unsigned int> uids = Velmora::Test::AddFixtures(model, names);
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    const unsigned int last = uids.back();
    // An item converts once analysed: wait for that (slow on a busy machine or a sanitizer build),
    // or the analysis ends after the change below and leaves the row without an output name.
    ASSERT_TRUE(WaitFor([&] { return Analysed(list->GetIndexByUid(last)); }, Velmora::Test::kGenerousMs));
    Change(last, [](DataItem& item) {
        item.SetTitle("converting.mp4");
        item.SetStatus(DIS_CONVERTING);
        item.SetProgress(40);
    });
    emit delegate->BlockingInterfaceSignal(true);
    ASSERT_FALSE(view->ExistingRowWidget(list->GetIndexByUid(last)));

    view->scrollToBottom();
    // The view may replace a row's widget while the events run: look it up each time.
    const auto rowNow = [&] {
        return qobject_cast<DataItemWidget*>(view->ExistingRowWidget(list->GetIndexByUid(last)));
    };
    ASSERT_TRUE(WaitFor([&] { return rowNow() && rowNow()->IsMainPageBuilt(); }));
    auto* row = rowNow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<Gui::ExtendedLabel*>("inputFileName")->GetOriginalText(), "converting.mp4");
    EXPECT_FALSE(row->findChild<Gui::ExtendedLabel*>("inputFileSize")->GetOriginalText().isEmpty());
    EXPECT_FALSE(row->findChild<Gui::ExtendedLabel*>("outputFileName")->GetOriginalText().isEmpty());
    EXPECT_NE(row->findChild<Gui::ExtendedLabel*>("inputFilePresetName")->GetOriginalText(), "no video");
    EXPECT_EQ(StatusText(row), "Converting...");
    EXPECT_EQ(row->findChild<QProgressBar*>("conversionProgress")->value(), 40);
    EXPECT_FALSE(row->findChild<Converter::IconButton*>("editItemButton")->isEnabled());
    EXPECT_FALSE(row->findChild<QPushButton*>("playButton")->isEnabled());
    emit delegate->BlockingInterfaceSignal(false);
}

TEST_F(RowWidget, TracksOverTheFormatLimitAskForAttention)
{
    const unsigned int uid = Add("two_audio_subs.mkv", PresetOfFormat("mp3"));
    DataItemWidget* row = Row(uid);
    EXPECT_EQ(StatusText(row), "Attention");
    Velmora::Test::DialogAnswerer answers;
    answers.Button(QMessageBox::Ok);
    QSignalSpy selected(delegate, &DataItemDelegate::ItemSelected);
    row->findChild<Converter::IconButton*>("statusButton")->click();
    ASSERT_EQ(answers.Messages().size(), 1u);
    EXPECT_EQ(answers.Messages()[0].level, 0);
    const QString format = list->data(list->GetIndexByUid(uid), MFMR_PRESET_NAME).toString();
    EXPECT_EQ(answers.Messages()[0].text,
              QString("Selected audio tracks have been cleared due to %1 format restrictions. Please select "
                      "the necessary "
                      "audio tracks again.\nMaximum tracks supported by %1: 1")
                  .arg(format));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toUInt(), uid);
}

TEST_F(RowWidget, NeedToUpdateItemUpdatesOnlyThatRow)
{
    const unsigned int first = Add("video_tone.mp4");
    const unsigned int second = Add("video_2s.mp4");
    // Both rows built and what the list announced delivered: a row built, or told of its item's
    // analysis, after the status change would show it without the request.
    DataItemWidget* firstRow = Row(first);
    DataItemWidget* secondRow = Row(second);
    ASSERT_TRUE(WaitFor([&] { return firstRow->IsMainPageBuilt() && secondRow->IsMainPageBuilt(); }));
    Settle();
    // The request has the model announce that item again: its row reads it anew.
    struct Heard : ITranscoderModelEvent
    {
        void OnModelStatusChanged(unsigned int) override {}
        void OnItemAdded(unsigned int) override {}
        void OnItemListAdded(const std::vector<unsigned int>&) override {}
        void OnItemChanged(unsigned int uid) override { changed.push_back(uid); }
        void OnItemRemoved(unsigned int) override {}
        void OnAllTranscodingCompleted(bool, const std::vector<Velmora::ioPath>&) override {}
        void OnAllTranscodingAborted(const std::vector<Velmora::ioPath>&) override {}
        std::vector<unsigned int> changed; // on the model's event thread
    } heard;
    model.RegisterEventHandler(&heard);
    emit delegate->NeedToUpdateItem(0);
    emit delegate->NeedToUpdateItem(second);
    ASSERT_TRUE(Velmora::Test::ChangeItem(model, second, [](DataItem&) {}));
    model.UnregisterEventHandler(&heard);
    EXPECT_EQ(std::count(heard.changed.begin(), heard.changed.end(), first), 0);
    EXPECT_GE(std::count(heard.changed.begin(), heard.changed.end(), second), 2);
    EXPECT_EQ(StatusText(firstRow), "");
    EXPECT_EQ(StatusText(secondRow), "");
}

// The row's effects button shows its own item's effects in the list's pop-up, and Remove asks
// for that item's group to go; the list model holds no widget of its own for it.
TEST_F(RowWidget, EffectsButtonListsTheRowsItemAndRemoveNamesIt)
{
    Add("video_tone.mp4");
    const unsigned int uid = Add("video_2s.mp4");
    Change(uid, [](DataItem& item) { item.SetVideoEffect(Proc::SettingsEffectSharpen()); });
    DataItemWidget* row = Row(uid);
    ASSERT_TRUE(WaitFor([&] { return row->IsMainPageBuilt(); }));
    Settle();
    QSignalSpy clicked(delegate, &DataItemDelegate::NeedToTrackEffectsClicked);
    std::vector<uint32_t> removed;
    QObject::connect(delegate, &DataItemDelegate::RemoveEffects, delegate,
                     [&](uint32_t item, const std::set<GUIEffectId>& ids) {
                         if (!ids.empty())
                             removed.push_back(item);
                     });

    row->findChild<QPushButton*>("starButton")->click();
    // Shown from a private copy of the item, made on the model's thread.
    ASSERT_TRUE(WaitFor([&] { return clicked.count() == 1; }));
    EffectListWidget* popup = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<EffectListWidget*>(widget))
            popup = list;
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetList()->count(), 1);
    popup->GetList()->setCurrentRow(0);
    popup->GetRemoveButton()->click();
    EXPECT_EQ(removed, std::vector<uint32_t>{uid});
}

TEST_F(RowWidget, RendersEveryState)
{
    const unsigned int ready = Add("two_audio_subs.mkv");
    const unsigned int converting = Add("video_tone.mp4");
    const unsigned int finished = Add("video_2s.mp4");
    const unsigned int error = Add("video_tone.mp4");
    const unsigned int broken = Add("empty.mp4");
    const unsigned int audio = Add("audio_mono.mp3", PresetOfFormat("mp3"));
    const unsigned int image = Add("image.png", PresetOfFormat("png"));
    for (auto* row : view->viewport()->findChildren<DataItemWidget*>()) {
        row->SetPreviewAudio(ColourPixmap("#3b6ea5"));
        row->SetPreviewVideo(ColourPixmap("#555"));
        row->SetPreviewUnknown(ColourPixmap("#733"));
        row->SetPreviewInvalid(ColourPixmap("#222"));
    }
    Change(converting, [](DataItem& i) {
        i.SetStatus(DIS_CONVERTING);
        i.SetProgress(57);
        i.SetTranscodingFeatures(TF_NVIDIA);
    });
    Change(finished, [](DataItem& i) {
        i.SetStatus(DIS_FINISHED);
        i.SetTranscodingFeatures(TF_SWIFTPASS);
    });
    Change(error, [](DataItem& i) {
        i.SetStatus(DIS_CONVERSION_ERROR);
        i.SetProcessingError(Proc::ProcessingError(Proc::NOT_ENOUGH_DISK_SPACE));
    });
    for (auto [uid, name] : std::vector<std::pair<unsigned int, QString>>{{ready, "ready"},
                                                                          {converting, "converting"},
                                                                          {finished, "finished"},
                                                                          {error, "error"},
                                                                          {broken, "cannot_open"},
                                                                          {audio, "audio_only"},
                                                                          {image, "image"}}) {
        DataItemWidget* row = Row(uid);
        ASSERT_TRUE(row) << name.toStdString();
        row->Update();
        Save(row, name);
    }
    EXPECT_EQ(StatusText(Row(broken)), "Cannot Open");
    Save(view.get(), "list");

    // The loading page of an item still being analysed.
    Change(ready, [](DataItem& i) { i.SetStatus(DIS_ANALYSING); });
    DataItemWidget loading(list->GetIndexByUid(ready));
    loading.setStyleSheet(ROW_STYLE);
    loading.Update();
    loading.resize(800, 72);
    EXPECT_FALSE(loading.IsMainPageBuilt());
    EXPECT_EQ(loading.findChild<QLabel*>("loadingLabel")->text(), "Loading file:");
    Save(&loading, "analysing");
    DataItemWidget missing{QModelIndex()};
    missing.Update();
    EXPECT_EQ(missing.findChild<Gui::ExtendedLabel*>("loadingFileName")->GetOriginalText(), "File not found");

    // The join header.
    Change(ready, [](DataItem& i) { i.SetStatus(DIS_READY); });
    list->RemoveItem(list->GetIndexByUid(broken));
    list->RemoveItem(list->GetIndexByUid(image));
    list->RemoveItem(list->GetIndexByUid(audio));
    Change(converting, [](DataItem& i) { i.SetStatus(DIS_READY); });
    Change(error, [](DataItem& i) {
        i.SetStatus(DIS_READY);
        i.SetProcessingError({});
    });
    Change(finished, [](DataItem& i) { i.SetStatus(DIS_READY); });
    // The list learns that a join is possible with the items' events.
    ASSERT_TRUE(WaitFor([&] { return list->IsJoinPossible(); }));
    list->SetJoinModeEnabled(true);
    ASSERT_TRUE(model.IsJoinModeEnabled());
    const auto headerNow = [&] { return qobject_cast<DataItemWidget*>(view->RowWidget(list->index(0, 0))); };
    ASSERT_TRUE(headerNow());
    EXPECT_EQ(delegate->sizeHint(QStyleOptionViewItem(), list->index(0, 0)).height(),
              DataItemDelegate::JOIN_HEADER_HEIGHT);
    // The joined item is filled on the model's thread, which then announces it; the view may
    // make the header's widget anew meanwhile, so it is looked up each time.
    EXPECT_TRUE(WaitFor([&] {
        DataItemWidget* header = headerNow();
        if (!header)
            return false;
        header->Update();
        const auto* amount = header->findChild<QLabel*>("joinFilesAmountLabel");
        return amount && amount->text() == "Files:";
    }));
    DataItemWidget* header = headerNow();
    ASSERT_TRUE(header);
    Save(header, "join_header");
    Save(view.get(), "list_join_mode");
}

} // namespace

// The rows' size is measured once in a turn of the event loop, and again after a change of the
// look.
TEST(RowDelegate, RowSizeFollowsAStyleChange)
{
    const QString before = qApp->styleSheet();
    DataItemDelegate delegate;
    const QSize shown = delegate.sizeHint(QStyleOptionViewItem(), QModelIndex());
    ASSERT_GT(shown.height(), 0);
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), shown);

    for (const QString& sheet : {before + "\n#mainModeFrame { min-height: 300px; }", before}) {
        qApp->setStyleSheet(sheet);
        QApplication::processEvents();
        DataItemDelegate fresh;
        EXPECT_GE(fresh.sizeHint(QStyleOptionViewItem(), QModelIndex()).height(), sheet == before ? 1 : 300);
        EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()),
                  fresh.sizeHint(QStyleOptionViewItem(), QModelIndex()))
            << sheet.toStdString();
    }
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), shown);
}
