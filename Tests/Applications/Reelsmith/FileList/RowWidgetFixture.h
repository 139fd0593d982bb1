/*
 * Sets up, for each test, a shown list view whose rows are drawn by the row delegate from a list
 * model, which in turn follows a transcoder model. A test adds a file and gets the item's uid once
 * the list reflects its analysis, then edits the item through the transcoder model and reads the
 * result from the row's child widgets, found by object name. Items are analysed and changed
 * asynchronously, so the helpers that add or change wait before they return. The uid, not the
 * position or the widget pointer, is the handle to keep.
 */
#pragma once
// The fixture of the row widget tests: a list view with the row delegate over a list model, a
// readable style for the rendered rows, and helpers to add, change and look at rows.

#include "FileListTestSupport.h"
#include "Support/ModelItems.h"
#include "TestSupport.h"

#include "Applications/Reelsmith/FileList/DataItemDelegate.h"
#include "Applications/Reelsmith/FileList/DataItemWidget.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/FileList/RowBuilder.h"
#include "Applications/Reelsmith/FileList/RowPictureCache.h"
#include "Applications/Reelsmith/Widgets/ComboBoxForMediaStreams.h"
#include "Applications/Reelsmith/Widgets/ComboBoxForSubtitleStreams.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/StatusWidget.h"

#include "Applications/Reelsmith/Widgets/ComboBoxButton.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/Formatters.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/EffectSettingsChain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>
#include <map>

using namespace Velmora;
using Velmora::Test::FixturePath;
using Velmora::Test::PresetOfFormat;
using Velmora::Test::Storage;
using Velmora::Test::WaitFor;

// A readable look for the rendered rows (the program's own style sheet decides in the product).
inline const char* const ROW_STYLE = R"(
Velmora--DataItemWidget, QListView { background: #26282c; color: #dcdcdc; font-size: 11px; }
QLabel { color: #dcdcdc; }
QLabel#videoPreview { min-width: 96px; max-width: 96px; min-height: 64px; max-height: 64px; background: #111; margin: 4px; }
QLabel#loadingLabel { color: #9aa; padding-left: 8px; }
QLabel#transitionArrow { min-width: 16px; qproperty-text: "\2192"; }
#beforeConversionInfoFrame, #middleFrameFirst, #middleFrameSecond { min-width: 150px; }
#leftContainerCell, #containerCell, #rightContainerCell { min-height: 22px; }
QPushButton#playButton { min-width: 14px; max-width: 14px; min-height: 14px; background: rgba(255,255,255,80); border-radius: 7px; }
QPushButton#outputFileNameEditButton, QPushButton#joinFileNameButton { min-width: 14px; max-width: 14px; qproperty-text: "\270E"; }
QPushButton#deleteItemButton { min-width: 14px; min-height: 14px; background: #444; border: none; qproperty-text: "x"; }
QPushButton { color: #dcdcdc; background: #34373c; border: 1px solid #4a4d52; padding: 1px 4px; }
QLabel[statusMessageStyle="success"], Velmora--Converter--StatusWidget[statusMessageStyle="success"] QLabel { color: #5ec27a; }
Velmora--Converter--StatusWidget[statusMessageStyle="processing"] QLabel { color: #7fb4ff; }
Velmora--Converter--StatusWidget[statusMessageStyle="warning"] QLabel { color: #e0b84f; }
Velmora--Converter--StatusWidget[statusMessageStyle="error"] QLabel { color: #e5625c; }
Velmora--Converter--IconButton#accelerationButton { color: #76b900; border: none; background: transparent; }
QProgressBar#conversionProgress { max-height: 4px; background: #333; border: none; }
QProgressBar#conversionProgress::chunk { background: #4aa3ff; }
LoomPane#joinModeFrame { background: #30343a; }
QLabel#joinFilesAmountLabel, QLabel#joinFilesDurationLabel, QLabel#joinFilesSizeLabel { padding-left: 12px; }
QLabel#joinFileNameLabel { padding-left: 8px; }
)";

// Counts the paint events each watched row, or anything it holds, receives.
struct Paints : QObject
{
    // Keyed by the rows to watch, which the user of the filter enters beforehand; paints of other
    // widgets are not counted. The pointers are not owned.
    std::map<QWidget*, int> count;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Paints of children count for the row that holds them: one paint event for a row and one
        // for each of two labels in it add 3. The filter sees a child's events only when installed
        // on that child or on the application.
        if (event->type() == QEvent::Paint)
            for (auto& [row, n] : count)
                if (row == watched || row->isAncestorOf(static_cast<QWidget*>(watched)))
                    ++n;
        // Lets the event go on, so that counting does not stop the painting.
        return false;
    }
};

// Handling an event may post further ones, hence several rounds. It waits for no condition, so
// work still running on another thread needs WaitFor instead.
inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Has the 96 by 64 size that ROW_STYLE gives the preview label.
inline QPixmap ColourPixmap(const QColor& c)
{
    QPixmap p(96, 64);
    p.fill(c);
    return p;
}

class RowWidget : public testing::Test
{
protected:
    void SetUp() override
    {
        list = std::make_unique<MediaFileListModel>(model, Storage());
        qApp->setStyleSheet(ROW_STYLE);
        view = std::make_unique<DragDropListView>();
        view->setSpacing(1);
        // The view is the parent and deletes the delegate; setItemDelegate takes no ownership.
        delegate = new DataItemDelegate(view.get());
        view->setItemDelegate(delegate);
        view->setModel(list.get());
        view->resize(1100, 640);
        view->show();
    }

    void TearDown() override
    {
        // The view goes first because it refers to the list without owning it. This deletes the
        // delegate too, so that pointer must not be used afterwards.
        view.reset();
        list.reset();
        qApp->setStyleSheet(QString());
    }

    // Expects no other item to be arriving meanwhile, since the new one is looked up by its
    // position. A timeout is recorded as a failure, yet the function still goes on to return a
    // uid.
    unsigned int Add(const QString& name, Conf::PresetPtr preset = nullptr)
    {
        const size_t before = list->GetItemCount();
        list->AddItem(ioPath::FromQString(FixturePath(name)), preset);
        // With two items already there, before is 2: the wait ends when the count is 3 and
        // position 2 is analysed. The count is tested first, so the position is not looked up
        // before it exists.
        EXPECT_TRUE(WaitFor([&] {
            return list->GetItemCount() == before + 1 && Analysed(list->InternalPositionToIndex(before));
        }));
        return list->GetUidByIndex(list->InternalPositionToIndex(before));
    }

    // The row's item was analysed and the list shows what the analysis found.
    bool Analysed(const QModelIndex& index) const
    {
        // Ready alone is not enough: the audio stream list must be filled as well. Any other valid
        // status except analysing, such as DIS_CANNOT_OPEN, ends the wait at once.
        const auto status = list->data(index, MFMR_STATUS);
        return status.isValid() && status.toInt() != DIS_ANALYSING
            && (status.toInt() != DIS_READY
                || !list->data(index, MFMR_AUDIO_STREAMS).toStringList().isEmpty());
    }

    // The row's widget (the row is scrolled into sight when it has none).
    DataItemWidget* Row(unsigned int uid) const
    {
        // Null when the view gives no widget of this type. The view may replace a row's widget
        // while events run, so look it up again after waiting.
        return qobject_cast<DataItemWidget*>(view->RowWidget(list->GetIndexByUid(uid)));
    }

    // Changes the item on the model's thread and waits until the list heard of it.
    void Change(unsigned int uid, const std::function<void(DataItem&)>& edit)
    {
        // A failed assertion leaves only this helper; the calling test continues.
        ASSERT_TRUE(Velmora::Test::ChangeItem(model, uid, edit));
    }

    static QString StatusText(DataItemWidget* row, const char* name = "statusWidget")
    {
        auto* status = row->findChild<Converter::StatusWidget*>(name);
        if (!status)
            return "<none>";
        // Depends on the order of the modes: from Warning upwards the text sits on the clickable
        // button, below that in the plain label.
        if (status->GetMode() >= Converter::StatusWidget::Warning)
            return status->findChild<Converter::IconButton*>("statusButton")->getButtonText();
        return status->findChild<QLabel*>("message")->text();
    }

    static void Save(QWidget* row, const QString& name)
    {
        QDir().mkpath(Velmora::Test::ArtefactFolder() + "/filelist");
        // Delivers pending layout and style events first, so that the picture shows the row's
        // current state.
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        row->grab().save(Velmora::Test::ArtefactFolder() + "/filelist/row_" + name + ".png");
    }

    // Declared before the list and the view, so it is destroyed after them.
    TranscoderModel model;
    std::unique_ptr<MediaFileListModel> list;
    std::unique_ptr<DragDropListView> view;
    DataItemDelegate* delegate = nullptr;
};
