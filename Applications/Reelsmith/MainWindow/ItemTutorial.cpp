/*
 * Builds the help steps for the file-list row at the top of the view and registers them with the
 * tutorial map as one area. Scrolling, join mode and language changes all end in Update(), which
 * finds the row, collects steps for its visible controls and compares the outcome with what is
 * registered. Only a different row or set of steps replaces the area. While the map is closed
 * nothing stays registered, so Update() has to run again once the map is open.
 */
#include "Applications/Reelsmith/MainWindow/ItemTutorial.h"

#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/Tutorial/TutorialMap.h"

#include <QCoreApplication>

#include <glog/logging.h>

#include <stdexcept>

namespace Velmora::Converter {

using GUI::PlacementUtils;
using GUI::WidgetAutoPositioner;

namespace {

// One step of the tutorial. `child` is the object name looked up inside the row widget, and `name`
// also serves to tell whether the set of steps has changed.
struct RowStep
{
    const char* name;
    const char* child;
    QMargins margins;
    const char* text;
    PlacementUtils::Placement placement;
};

// The steps appear in this order. The texts are only marked for extraction here and are translated
// in Update(), so a rebuild after a language change picks up the new language.
const RowStep ROW_STEPS[] = {
    {"Preview", "videoPreview", QMargins(-5, -5, -5, -5),
     QT_TRANSLATE_NOOP("Tutorial", "Preview your audio and video files BEFORE and AFTER editing."),
     PlacementUtils::Right},
    {"InfoBefore", "beforeConversionInfoFrame", QMargins(3, -5, 0, -5),
     QT_TRANSLATE_NOOP("Tutorial", "Here you can find information about your file BEFORE conversion."),
     PlacementUtils::Auto},
    {"OutputName", "outputFileNameEditButton", QMargins(),
     QT_TRANSLATE_NOOP("Tutorial", "To edit the output file name, click here."), PlacementUtils::Auto},
    {"SizeAndQuality", "outputQualityWidget", QMargins(),
     QT_TRANSLATE_NOOP("Tutorial", "Optimize the size and quality of the output file."),
     PlacementUtils::Auto},
    {"Acceleration", "accelerationButton", QMargins(),
     QT_TRANSLATE_NOOP("Tutorial", "Convert faster using hardware acceleration technologies."),
     PlacementUtils::Auto},
    {"Subtitles", "subtitlesWidget", QMargins(),
     QT_TRANSLATE_NOOP("Tutorial", "Add subtitles to your video or select the subtitle tracks you need."),
     PlacementUtils::Auto},
    {"AudioStreams", "audioStreamsWidget", QMargins(),
     QT_TRANSLATE_NOOP("Tutorial",
                       "Select only the audio tracks you want or remove audio from video completely."),
     PlacementUtils::Auto},
    {"EditFile", "editItemButton", QMargins(), QT_TRANSLATE_NOOP("Tutorial", "Edit files before conversion."),
     PlacementUtils::Auto},
};

} // namespace

ItemTutorial::ItemTutorial(QWidget* parent, QAbstractItemView* view, TutorialMap* map)
    : m_view(qobject_cast<DragDropListView*>(view))
    , m_parent(parent)
    , m_map(map)
{
    if (!m_view)
        throw std::logic_error(std::string("Expected DragDropListView for item list (") + __func__ + ", "
                               + __FILE__ + ":" + std::to_string(__LINE__) + ")");
    QObject::connect(
        m_view, &DragDropListView::Scrolled, m_view, [this] { Update(); }, Qt::DirectConnection);
}

// The map holds the shared tutorial too, so it is taken off explicitly. The guarded pointer covers
// a map that was destroyed first.
ItemTutorial::~ItemTutorial()
{
    if (m_tutorial && m_map)
        m_map->RemoveArea(m_tutorial);
}

void ItemTutorial::SetJoinMode(bool joinMode)
{
    m_joinMode = joinMode;
    Update();
}

// Step names are not translated, so without forgetting the row Update() would find nothing changed
// and keep the old texts.
void ItemTutorial::Retranslate()
{
    // The texts are part of the steps: the area is built anew.
    m_rowWidget = nullptr;
    Update();
}

// Works out the wanted row and steps first and touches the map only if they differ from the
// registered ones. An empty list, a row without a widget or a row with no visible control ends
// with no area.
void ItemTutorial::Update()
{
    // The area shows only on the open map, which rebuilds it as it opens. While the map is
    // closed, a rebuild at every scroll of the list made the map a new button and took the old
    // one out of the window's focus chain, a walk over every widget of the window (1-3 ms a page).
    if (m_map && !m_map->isVisible()) {
        if (m_tutorial)
            m_map->RemoveArea(m_tutorial);
        m_tutorial.reset();
        m_rowWidget = nullptr;
        m_stepNames.clear();
        return;
    }
    QWidget* rowWidget = nullptr;
    auto tutorial = std::make_shared<Tutorial>();
    QStringList names;
    QAbstractItemModel* model = m_view ? m_view->model() : nullptr;
    if (model && model->rowCount(m_view->rootIndex()) > 0) {
        // A point just inside the top left corner of the view finds the topmost row in sight, even
        // if it is partly scrolled away.
        QModelIndex index = m_view->indexAt(QPoint(3, 3));
        if (index.isValid() && index.row() >= 0 && index.column() >= 0 && index.model()) {
            // In join mode the first row is passed over for the second. If there is no second row,
            // the index is invalid and no area is made.
            if (index.row() == 0 && m_joinMode)
                index = model->index(1, index.column(), index.parent());
            rowWidget = index.isValid() ? m_view->ExistingRowWidget(index) : nullptr;
        }
    }
    if (rowWidget) {
        for (const RowStep& step : ROW_STEPS) {
            auto* child = rowWidget->findChild<QWidget*>(step.child);
            if (!child) {
                LOG(WARNING) << step.child << " widget is missing!";
                continue;
            }
            // Controls the row does not show now get no step, so two rows of the same kind may
            // differ in their steps.
            if (!child->isVisible())
                continue;
            tutorial->emplace_back(WidgetAutoPositioner::Target(step.name, {child}, step.margins),
                                   QCoreApplication::translate("Tutorial", step.text), step.placement);
            names << step.name;
        }
    }
    if (tutorial->empty())
        rowWidget = nullptr;
    // The names are compared as well as the widget, because the same row can gain or lose a
    // control, such as its acceleration button.
    if (m_tutorial && rowWidget && rowWidget == m_rowWidget && names == m_stepNames)
        return;
    if (m_tutorial) {
        if (m_map)
            m_map->RemoveArea(m_tutorial);
        m_tutorial.reset();
    }
    // Remembered even when nothing gets registered. The shortcut above also asks for m_tutorial,
    // so such a state is worked out anew at the next call.
    m_rowWidget = rowWidget;
    m_stepNames = names;
    if (!rowWidget || !m_map)
        return;
    m_tutorial = tutorial;
    m_map->AddArea(WidgetAutoPositioner::Target("Item", {rowWidget}, QMargins()), m_tutorial,
                   PlacementUtils::Auto);
}

} // namespace Velmora::Converter
