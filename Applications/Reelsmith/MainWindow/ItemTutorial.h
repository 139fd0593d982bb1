#pragma once

#include "Applications/Reelsmith/Tutorial/Tutorial.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractItemView;
class DragDropListView;

namespace Velmora::Converter {

class TutorialMap;

// The tutorial of one file-list row: the area "Item" over the top row in sight, with a step for
// each of the row's controls that is shown. Rebuilt when the list scrolls, the join mode changes,
// the acceleration availability changes or the language changes.
class ItemTutorial
{
public:
    // Throws std::logic_error "Expected DragDropListView for item list" for any other view.
    ItemTutorial(QWidget* parent, QAbstractItemView* view, TutorialMap* map);
    ~ItemTutorial();
    ItemTutorial(const ItemTutorial&) = delete;
    ItemTutorial& operator=(const ItemTutorial&) = delete;

    void Update();
    void SetJoinMode(bool joinMode);
    void Retranslate();

    // The registered tutorial (empty when the list shows no row with a step).
    TutorialPtr GetTutorial() const { return m_tutorial; }

private:
    QPointer<DragDropListView> m_view;
    QPointer<QWidget> m_parent;
    QPointer<TutorialMap> m_map;
    TutorialPtr m_tutorial;
    bool m_joinMode = false;
    // What the registered area was built from: a rebuild to the same row and steps is skipped, so
    // that a repeated model status does not close a tutorial the user is walking through.
    QPointer<QWidget> m_rowWidget;
    QStringList m_stepNames;
};

} // namespace Velmora::Converter
