// The subtitles editor: the choice, burning, encoding, alignment, offset and time shift as
// written into the item, what an opened editor shows, and burnt subtitles in the picture.

#include "EditorTestSupport.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/SubtitlesSettingsWidget.h"
#include "ui_SubtitlesSettingsWidget.h"

#include "ConsumerFacade/PresetStorage.h"
#include "LoomToolbox/AlertBox.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemJob.h"
#include "TuningSets/EffectSettings.h"

#include <QFile>
#include <QRadioButton>

using namespace Velmora;
using namespace Velmora::Proc;
namespace VT = Velmora::Test;

namespace {

using Fixture = VT::EditorFixture<SubtitlesSettingsWidget, Ui::SubtitlesSettingsWidget>;

// An item whose file holds one subtitle stream (stream id 2).
DataItemPtr ItemWithSubtitleStream(VT::FakeItemSource& source, unsigned uid, const std::string& path = {},
                                   const std::string& codec = "subrip")
{
    DataItemPtr item = source.Add(uid, path);
    MediaDescription media = item->GetMediaDescription();
    ModelStreamInfo s;
    s.kind = ModelStreamInfo::Subtitle;
    s.streamId = 2;
    s.codecId = codec;
    s.language = "eng";
    media.streams.push_back(s);
    item->SetMediaDescription(media);
    return item;
}

std::shared_ptr<SettingsSubtitleMixer> Mixer(const DataItemPtr& item)
{
    return std::dynamic_pointer_cast<SettingsSubtitleMixer>(
        ItemEffects::Find(*item, SettingsSubtitleMixer::CLASS_ID, {}));
}

QRadioButton* Choice(Fixture& f, int index)
{
    const QList<QRadioButton*> buttons = f.editor.findChildren<QRadioButton*>();
    return index < buttons.size() ? buttons[index] : nullptr;
}

QString SrtFile()
{
    const QString path = QDir(VT::RunFolder()).filePath("line.srt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("1\n00:00:00,500 --> 00:00:01,000\nHELLO WORLD\n\n");
    return path;
}

Conf::PresetPtr CataloguePreset(const std::string& id)
{
    static const ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        s->LoadPresets(ioPath(VT::ResourcePath("Presets/StandardPresets.json").toStdString()), ioPath());
        return s;
    }();
    const Conf::PresetPtr preset = storage->GetPreset(id);
    EXPECT_TRUE(preset) << id;
    return preset;
}

// What the conversion job built for the item does with its subtitles.
struct JobSubtitles
{
    bool track = false; // a subtitle stream of the output
    bool burnt = false; // drawn into the picture
};
JobSubtitles JobOf(const DataItem& item)
{
    const Proc::EffectSettingsChain chain = item.GetVideoSettingsChain();
    ItemJob::Options options;
    options.videoChain = &chain;
    const ItemJob::Plan plan = ItemJob::BuildItemJob(item, options);
    const Media::InputSetup& in = plan.job.inputs.front();
    return {plan.job.subtitles != Media::SubtitleMode::Drop && !in.subtitleStreams.empty(),
            in.videoFilter.find("subtitles=") != std::string::npos};
}

} // namespace

TEST(SubtitlesEditor, BurntStreamsCarryTheDrawingSettings)
{
    Fixture f;
    auto item = ItemWithSubtitleStream(f.source, 1);
    f.Open(1);
    ASSERT_TRUE(Choice(f, 1));
    EXPECT_EQ(f.editor.CountOfCheckedItems(), 1);
    EXPECT_FALSE(f.ui.aligmentCombo->isEnabled());

    // A stream kept as a stream: no drawing, no mixer.
    QSignalSpy rows(&f.editor, &SubtitlesSettingsWidget::currentSubtitlesChanged);
    Choice(f, 1)->setChecked(true);
    EXPECT_FALSE(Mixer(item));
    EXPECT_EQ(item->GetSubtitleStreamForConversion(), 2);
    EXPECT_TRUE(f.ui.burnCheckBox->isEnabled());
    EXPECT_FALSE(f.ui.syncSpin->isEnabled());

    f.ui.burnCheckBox->setChecked(true);
    ASSERT_TRUE(Mixer(item));
    EXPECT_EQ(Mixer(item)->kind, SettingsSubtitleMixer::KIND_BURN_STREAM);
    EXPECT_EQ(Mixer(item)->streamReference, 2);
    EXPECT_EQ(Mixer(item)->drawer.renderer.streamIndex, 0); // first of the file's subtitle streams
    EXPECT_TRUE(f.ui.syncSpin->isEnabled());
    EXPECT_FALSE(f.ui.encodingCombo->isEnabled()); // a stream knows its encoding

    const struct
    {
        double seconds;
        int64_t shift;
        const char* label;
    } shifts[] = {{-1.5, -1500000, "(Hastened)"}, {600, 600000000, "(Delayed)"}, {0, 0, ""}};
    for (const auto& s : shifts) {
        f.ui.syncSpin->setValue(s.seconds);
        EXPECT_EQ(Mixer(item)->drawer.timeShift, s.shift);
        EXPECT_EQ(f.ui.hastLabel->text(), s.label);
    }
    const struct
    {
        const char* label;
        int horizontal, vertical;
    } alignments[] = {{"Left", 1, 3}, {"Top", 3, 2}, {"Right", 2, 3}, {"Default", 3, 3}};
    for (const auto& a : alignments) {
        f.ui.aligmentCombo->setCurrentText(a.label);
        EXPECT_EQ(Mixer(item)->drawer.horizontalAlign, a.horizontal) << a.label;
        EXPECT_EQ(Mixer(item)->drawer.verticalAlign, a.vertical) << a.label;
    }
    QSignalSpy changed(&f.editor, &Converter::AbstractItemEditor::ItemChanged);
    f.ui.verticalSlider->setValue(40);
    EXPECT_EQ(f.ui.verticalSpin->value(), 40);
    EXPECT_EQ(Mixer(item)->drawer.verticalOffset, 40);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(rows.isEmpty());

    // No subtitles: the mixer goes, the drawing controls are off.
    Choice(f, 0)->setChecked(true);
    EXPECT_FALSE(Mixer(item));
    EXPECT_EQ(item->GetSubtitleStreamForConversion(), -1);
    EXPECT_FALSE(f.ui.aligmentCombo->isEnabled());
}

// Each item shows its own subtitles, whatever the editor showed for another item.
TEST(SubtitlesEditor, OpeningShowsTheItemsOwnSettings)
{
    Fixture f;
    auto first = ItemWithSubtitleStream(f.source, 1);
    ItemWithSubtitleStream(f.source, 2);
    f.Open(1);
    Choice(f, 1)->setChecked(true);
    f.ui.burnCheckBox->setChecked(true);
    f.ui.aligmentCombo->setCurrentText("Top");
    f.ui.verticalSpin->setValue(-25);
    f.ui.syncSpin->setValue(2.25);

    f.Open(2);
    EXPECT_TRUE(Choice(f, 0)->isChecked());
    EXPECT_FALSE(f.ui.burnCheckBox->isChecked());
    EXPECT_EQ(f.ui.aligmentCombo->currentText(), "Default");
    EXPECT_EQ(f.ui.verticalSpin->value(), 0);
    EXPECT_DOUBLE_EQ(f.ui.syncSpin->value(), 0.0);
    EXPECT_EQ(f.ui.hastLabel->text(), "");

    QSignalSpy applied(&f.editor, &Converter::AbstractItemEditor::ChangeAppliedState);
    f.Open(1);
    EXPECT_TRUE(VT::LastBool(applied));
    EXPECT_TRUE(Choice(f, 1)->isChecked());
    EXPECT_TRUE(f.ui.burnCheckBox->isChecked());
    EXPECT_EQ(f.ui.aligmentCombo->currentText(), "Top");
    EXPECT_EQ(f.ui.verticalSlider->value(), -25);
    EXPECT_DOUBLE_EQ(f.ui.syncSpin->value(), 2.25);
    EXPECT_EQ(f.ui.hastLabel->text(), "(Delayed)");

    f.editor.ResetEffects({});
    EXPECT_FALSE(Mixer(first));
    EXPECT_TRUE(Choice(f, 0)->isChecked());
    EXPECT_EQ(f.ui.aligmentCombo->currentText(), "Default");
}

TEST(SubtitlesEditor, AddedFilesAreBurntWithTheirEncoding)
{
    Fixture f;
    auto item = f.source.Add(1);
    f.Open(1);
    {
        Velmora::Test::DialogAnswerer alerts(QMessageBox::Ok);
        EXPECT_FALSE(f.editor.AddSubtitleFile(QDir(VT::RunFolder()).filePath("missing.srt")));
        ASSERT_EQ(alerts.Messages().size(), 1u); // the user is told why
        EXPECT_TRUE(alerts.Messages()[0].text.contains("cannot be read"));
    }
    ASSERT_TRUE(f.editor.AddSubtitleFile(SrtFile()));
    EXPECT_EQ(f.editor.CountOfCheckedItems(), 1);
    ASSERT_TRUE(Mixer(item));
    EXPECT_EQ(Mixer(item)->kind, SettingsSubtitleMixer::KIND_BURN_FILE);
    EXPECT_FALSE(f.ui.burnCheckBox->isEnabled());
    EXPECT_TRUE(f.ui.encodingCombo->isEnabled());
    f.ui.encodingCombo->setCurrentText("Windows-1251");
    EXPECT_EQ(Mixer(item)->drawer.renderer.encoding, "cp1251");
    EXPECT_EQ(item->GetSubtitlesManager()->encoding, "cp1251");
    f.Open(1);
    EXPECT_EQ(f.ui.encodingCombo->currentText(), "Windows-1251");
}

// The burn box shows what the conversion of each output does with an added file and with the
// file's own stream, can be changed only where the output may do either, and the conversion
// does what it shows.
TEST(SubtitlesEditor, TheBurnBoxSaysWhatTheConversionDoes)
{
    const struct
    {
        const char* preset;
        const char* codec;    // of the file's own stream
        bool fileBurnt;       // an added subtitle file is drawn
        bool streamChoosable; // the file's own stream may stay a stream or be drawn
        bool streamBurnt;     // the stream is drawn (as first shown)
        bool streamTrack;     // the stream stays a stream (as first shown)
    } cases[] = {
        {"mp4_h264_same", "subrip", true, true, false, true},
        {"mkv_h264_same", "subrip", true, true, false, true},
        {"avi_mpeg4_same", "subrip", true, false, true, false}, // AVI keeps no text subtitles
        {"mp3_192", "subrip", false, false, false, false},      // no picture at all
        // Subtitles made of pictures cannot be drawn: kept where the format holds them, else
        // left out.
        {"mkv_h264_same", "hdmv_pgs_subtitle", true, false, false, true},
        {"mp4_h264_same", "hdmv_pgs_subtitle", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " " + c.codec);
        Fixture f;
        auto item = ItemWithSubtitleStream(f.source, 1, {}, c.codec);
        const TrimmedPreset preset(CataloguePreset(c.preset));
        item->SetTrimmedPreset(preset);
        item->SetDestinationPath(QDir(VT::RunFolder())
                                     .filePath("out." + QString::fromStdString(preset.GetExtension()))
                                     .toStdString(),
                                 false);
        f.Open(1);
        QCheckBox* box = f.ui.burnCheckBox;
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());

        ASSERT_TRUE(f.editor.AddSubtitleFile(SrtFile()));
        EXPECT_EQ(box->isChecked(), c.fileBurnt);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_FALSE(box->toolTip().isEmpty()); // says why it cannot be changed
        EXPECT_EQ(JobOf(*item).burnt, c.fileBurnt);
        EXPECT_FALSE(JobOf(*item).track);

        Choice(f, 1)->setChecked(true); // the file's own stream
        EXPECT_EQ(box->isEnabled(), c.streamChoosable);
        EXPECT_EQ(box->isChecked(), c.streamBurnt);
        EXPECT_FALSE(box->toolTip().isEmpty());
        EXPECT_EQ(JobOf(*item).burnt, c.streamBurnt);
        EXPECT_EQ(JobOf(*item).track, c.streamTrack);
        if (c.streamChoosable) {
            box->click();
            EXPECT_TRUE(box->isChecked());
            EXPECT_TRUE(JobOf(*item).burnt);
            EXPECT_FALSE(JobOf(*item).track);
            f.Open(1); // shown again as chosen
            EXPECT_TRUE(box->isChecked());
            EXPECT_TRUE(box->isEnabled());
            box->click();
            EXPECT_FALSE(JobOf(*item).burnt);
            EXPECT_TRUE(JobOf(*item).track);
        }

        // The file again, then "No subtitles" chosen from the list's row, which leaves the
        // editor's drawing settings in place: nothing is drawn.
        Choice(f, 2)->setChecked(true);
        EXPECT_EQ(JobOf(*item).burnt, c.fileBurnt);
        ASSERT_TRUE(item->GetSubtitlesManager()->SetStreamChecked(0));
        item->UpdateSubtitlesSettings();
        EXPECT_FALSE(JobOf(*item).burnt);
        EXPECT_FALSE(JobOf(*item).track);
        f.Open(1);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }
}

namespace {
// Rows of bright (text) pixels in a dark picture: how many pixels, and their mean row.
std::pair<int, double> BrightPixels(const QImage& picture)
{
    int count = 0;
    double rows = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) > 160) {
                ++count;
                rows += y;
            }
    return {count, count ? rows / count : -1};
}
} // namespace

// A burnt subtitle shows at its time plus the shift; "Top" draws it in the upper half.
TEST(SubtitlesEditorConversion, BurntSubtitlesFollowTheShiftAndTheAlignment)
{
    const std::string clip =
        VT::MadeMedia("dark.mp4", {"color=c=black:size=320x240:rate=25:duration=3"},
                      {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    Fixture f;
    auto item = f.source.Add(1, clip);
    f.Open(1);
    ASSERT_TRUE(f.editor.AddSubtitleFile(SrtFile()));

    const auto shown = BrightPixels(VT::OurPicture(*item, clip, 320, 240, 700000));
    EXPECT_GT(shown.first, 50);
    EXPECT_GT(shown.second, 120); // the default place is at the bottom
    EXPECT_EQ(BrightPixels(VT::OurPicture(*item, clip, 320, 240, 1700000)).first, 0);

    f.ui.syncSpin->setValue(1.0);
    EXPECT_EQ(BrightPixels(VT::OurPicture(*item, clip, 320, 240, 700000)).first, 0);
    const auto shifted = BrightPixels(VT::OurPicture(*item, clip, 320, 240, 1700000));
    EXPECT_GT(shifted.first, 50);

    f.ui.aligmentCombo->setCurrentText("Top");
    const auto top = BrightPixels(VT::OurPicture(*item, clip, 320, 240, 1700000));
    EXPECT_GT(top.first, 50);
    EXPECT_LT(top.second, 120);
}
