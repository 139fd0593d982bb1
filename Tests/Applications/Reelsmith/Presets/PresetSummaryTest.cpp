// The two summaries of a preset built from a preset-list item: the one-line bottom summary and
// the larger current-preset summary with its acceleration page.
#include "Applications/Reelsmith/Presets/BottomPresetWidget.h"
#include "Applications/Reelsmith/Presets/CurrentPresetWidget.h"
#include "Applications/Reelsmith/Presets/PresetItemRoles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Velmora;

namespace {

// Feeds hand-made preset-list items to the two summary widgets and reads the result back from
// their child labels, found by object name. PresetItem supplies a full item whose badge value the
// caller chooses, and the caller owns it. The tests destroy items after handing them over and then
// send a language change, so a summary has to redraw from what it remembered and not from the
// item.
std::unique_ptr<QListWidgetItem> PresetItem(int badge)
{
    auto item = std::make_unique<QListWidgetItem>();
    // Larger than both expected sizes, 32 and 150 pixels, so the size checks show real scaling
    // down; a QIcon does not enlarge a smaller pixmap.
    QPixmap picture(200, 200);
    picture.fill(Qt::blue);
    item->setData(PresetIdRole, "mp4_h264_same");
    item->setData(PresetNameRole, "MP4 H.264 - Same as source");
    item->setData(PresetIconRole, QIcon(picture));
    item->setData(PresetGroupTypeRole, 2);
    item->setData(PresetFormatRole, "MP4");
    item->setData(PresetResolutionRole, "1920x1080");
    item->setData(PresetVideoCodecRole, "H.264");
    item->setData(PresetAudioCodecRole, "AAC");
    item->setData(AccelerationIconRole, badge);
    return item;
}

// The label must exist: findChild gives null for an unknown name and the result is used unchecked.
QString Text(const QWidget& widget, const char* name)
{
    return widget.findChild<QLabel*>(name)->text();
}

// sendEvent delivers before it returns, so the labels can be checked at once and the event may
// live on the stack.
void ChangeLanguage(QWidget& widget)
{
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&widget, &change);
}

} // namespace

TEST(PresetSummary, BottomSummaryShowsTheItemAndKeepsItAcrossLanguages)
{
    BottomPresetWidget summary;
    QSignalSpy customize(&summary, &BottomPresetWidget::SettingsButtonClicked);
    ChangeLanguage(summary);
    EXPECT_TRUE(Text(summary, "presetNameLabel").isEmpty()) << "nothing remembered: stays empty";

    auto item = PresetItem(NvidiaIconRole);
    summary.SetCurrentPresetWidget(item.get());
    const std::pair<const char*, QString> expected[] = {{"presetNameLabel", "MP4 H.264 - Same as source"},
                                                        {"formatLabel", "MP4"},
                                                        {"resolutionLabel", "1920x1080"},
                                                        {"videoCodecLabel", "H.264"},
                                                        {"audioCodecLabel", "AAC"}};
    for (const auto& [name, text] : expected)
        EXPECT_EQ(Text(summary, name), text) << name;
    EXPECT_EQ(summary.findChild<QLabel*>("presetIconLabel")->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));

    // An item with a name but no preset id, like a group heading, must not replace the preset
    // already shown.
    QListWidgetItem noPreset;
    noPreset.setData(PresetNameRole, "Group");
    summary.SetCurrentPresetWidget(&noPreset);
    EXPECT_EQ(Text(summary, "presetNameLabel"), "MP4 H.264 - Same as source");

    item.reset(); // the list dropped its item
    // The item no longer exists here, so the texts can only come from the summary's own memory.
    ChangeLanguage(summary);
    for (const auto& [name, text] : expected)
        EXPECT_EQ(Text(summary, name), text) << name << " after a language change";
    summary.findChild<QPushButton*>("customizeButton")->click();
    EXPECT_EQ(customize.count(), 1);
}

TEST(PresetSummary, CurrentPresetSummaryChoosesTheAccelerationPage)
{
    CurrentPresetWidget summary;
    auto* pages = summary.findChild<QStackedWidget*>("accelerationStackedWidget");
    // The plain 0 stands for an item without a known badge and must land on the same page as the
    // explicit no-acceleration value.
    const std::pair<int, const char*> cases[] = {
        {SwiftpassIconRole, "swiftpassPage"},    {IntelIconRole, "intelPage"},
        {NvidiaIconRole, "nvidiaPage"},          {AmdIconRole, "amdPage"},
        {NoAccelerationIconRole, "defaultPage"}, {0, "defaultPage"}};
    // One widget goes through all cases, so each new page also has to replace the one left by the
    // case before.
    for (const auto& [badge, page] : cases) {
        auto item = PresetItem(badge);
        summary.SetCurrentPresetItem(item.get());
        EXPECT_EQ(pages->currentWidget()->objectName(), page) << badge;
    }
    // Group type 2 from PresetItem is shown as this name. The items were destroyed with each loop
    // pass, so these labels hold their own text.
    EXPECT_EQ(Text(summary, "groupNameLabel"), "Video");
    EXPECT_EQ(Text(summary, "formatNameLabel"), "MP4");
    EXPECT_EQ(Text(summary, "resolutionValueLabel"), "1920x1080");
    EXPECT_EQ(summary.findChild<QLabel*>("presetIcon")->pixmap(Qt::ReturnByValue).size(), QSize(150, 150));
    EXPECT_EQ(CurrentPresetWidget::GetPresetTypeName(5), "Users");
    // 5 still has a name and 6 has none: an unknown type gives an empty text.
    EXPECT_TRUE(CurrentPresetWidget::GetPresetTypeName(6).isEmpty());

    QSignalSpy all(&summary, &CurrentPresetWidget::AllFormatsButtonClicked);
    QSignalSpy customize(&summary, &CurrentPresetWidget::SettingsButtonClicked);
    summary.findChild<QPushButton*>("allFormatsButton")->click();
    summary.findChild<QPushButton*>("customizeButton")->click();
    EXPECT_EQ(all.count(), 1);
    EXPECT_EQ(customize.count(), 1);
    ChangeLanguage(summary);
    EXPECT_EQ(Text(summary, "presetNameLabel"), "MP4 H.264 - Same as source");
}
