/*
 * Builds the save-without-converting panel in code and drives its one-time hint and its reset
 * question. The constructor nests panes, keeps pointers to the widgets in Impl and forwards button
 * clicks as the panel's own signals, so the host does the saving and clearing. The host answers
 * through FollowLossyFlags, which sets the two buttons and then tries to show the hint. Texts have
 * two sources: Retranslate sets the panel's own, while the tool tip texts come from the host,
 * which has to set them again after a language change.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/ItemLosslessSaverWidget.h"

#include "Applications/Reelsmith/Effect/SettingsWidgets/Panes.h"
#include "Applications/Reelsmith/Widgets/DynamicIconButton.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"

#include "LoomToolbox/AlertBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace Velmora::Converter {

// The widgets are plain pointers because their Qt parents delete them. The alert box is created
// without a parent, hence the unique_ptr.
struct ItemLosslessSaverWidget::Impl
{
    int left = 0, right = 0, top = 0, bottom = 0, margin = 0;
    // Not owned: each layout belongs to the widget it was built on. The constructor fills all
    // eight slots before any margin setter can run, so ApplyMargins meets no null.
    std::array<QLayout*, 8> layouts{};
    ProgressButton* save = nullptr;
    QPushButton* clear = nullptr;
    QLabel* hint = nullptr;
    QPushButton* questionMark = nullptr;
    ToolTipWidget* toolTip = nullptr;
    // The reset-effects question; owned here, so it goes with the panel.
    std::unique_ptr<Util::AlertBox> alert;
};

ItemLosslessSaverWidget::ItemLosslessSaverWidget(QWidget* parent)
    : QWidget(parent)
    , m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    // MakePane gives its layouts zero margins, but this one is created directly and keeps the
    // style's default margins until a margin setter is called.
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName("mainLayout");
    QVBoxLayout* mainContentLayout = nullptr;
    LoomPane* mainContent = MakePane(this, "mainContentFrame", mainContentLayout);
    mainContentLayout->setObjectName("mainContentLayout");
    mainLayout->addWidget(mainContent);

    QHBoxLayout *buttonsLayout = nullptr, *saveLayout = nullptr, *clearLayout = nullptr;
    LoomPane* buttons = MakePane(mainContent, "losslessSaveAndClearAllEffectsButtonsFrame", buttonsLayout);
    LoomPane* saveFrame = MakePane(buttons, "losslessSaveFrame", saveLayout);
    LoomPane* clearFrame = MakePane(buttons, "clearAllEffectsFrame", clearLayout);
    d.save = new ProgressButton(saveFrame);
    d.save->setObjectName("losslessSaveButton");
    saveLayout->addWidget(d.save);
    d.clear = new QPushButton(clearFrame);
    d.clear->setObjectName("clearAllEffectsButton");
    d.clear->setIcon(QIcon::fromTheme("edit-delete"));
    clearLayout->addWidget(d.clear);
    buttonsLayout->addWidget(saveFrame);
    buttonsLayout->addWidget(clearFrame);

    QHBoxLayout *hintRowLayout = nullptr, *hintLayout = nullptr, *markLayout = nullptr;
    LoomPane* hintRow = MakePane(mainContent, "losslessSaveHintLabelAndQuestionMarkFrame", hintRowLayout);
    LoomPane* hintFrame = MakePane(hintRow, "losslessSaveHintFrame", hintLayout);
    LoomPane* markFrame = MakePane(hintRow, "losslessSaveHintQuestionMarkFrame", markLayout);
    d.hint = new QLabel(hintFrame);
    d.hint->setObjectName("losslessSaveHintLabel");
    d.hint->setWordWrap(true);
    hintLayout->addWidget(d.hint);
    d.questionMark = new QPushButton(markFrame);
    d.questionMark->setObjectName("losslessSaveHintQuestionMark");
    d.questionMark->setIcon(QIcon::fromTheme("help-contextual"));
    d.questionMark->setFlat(true);
    markLayout->addWidget(d.questionMark);
    hintRowLayout->addWidget(hintFrame);
    hintRowLayout->addWidget(markFrame);

    mainContentLayout->addWidget(buttons);
    mainContentLayout->addWidget(hintRow);
    // Must list every layout created above; one left out would not follow the margin properties.
    d.layouts = {mainLayout, mainContentLayout, saveLayout,    clearLayout,
                 hintLayout, markLayout,        buttonsLayout, hintRowLayout};

    d.toolTip = new ToolTipWidget(this, true);
    d.toolTip->showOnce = true;
    d.alert = std::make_unique<Util::AlertBox>(Util::AlertBox::Question, QString(), QString(),
                                               QMessageBox::Ok | QMessageBox::Cancel, nullptr,
                                               Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // Signal-to-signal connections: the panel takes no action of its own on a click, it only
    // passes the wish on to the host.
    connect(d.save, &QPushButton::clicked, this, &ItemLosslessSaverWidget::LosslessSaveRequested);
    connect(d.save, &ProgressButton::Canceled, this, &ItemLosslessSaverWidget::LosslessSaveAborted);
    connect(d.clear, &QPushButton::clicked, this, &ItemLosslessSaverWidget::ClearAllEffectsRequested);
    // Shows the tool tip at once on a click instead of after the hover delay. The text is read
    // from the button at that moment, so whatever SetTextQuestionMarkToolTip set last is what
    // appears.
    connect(d.questionMark, &QPushButton::clicked, this, [this] {
        QPushButton* mark = m_impl->questionMark;
        QToolTip::showText(mark->mapToGlobal(QPoint(0, 0)), mark->toolTip(), mark);
    });
    // Comes last because it writes into the save button, the hint label and the tool tip, which
    // must exist by then.
    Retranslate();
}

ItemLosslessSaverWidget::~ItemLosslessSaverWidget() = default;

// Sets the strings the panel owns and is run both at construction and on each language change. The
// hint's header and body and the tool tips of the two buttons are not touched here, since only the
// host knows them.
void ItemLosslessSaverWidget::Retranslate()
{
    Impl& d = *m_impl;
    d.save->setText(tr("Save without converting"));
    d.hint->setText(tr("Save to the original format: without quality loss and almost instantly"));
    d.toolTip->SetCheckBoxText(tr("Don't show again"));
    // The box is built anew rather than given new texts, so the button captions have to be set
    // again below. The informative text is lost with the old box, which does no harm because
    // ShowAlertBox sets it before each showing.
    d.alert = std::make_unique<Util::AlertBox>(Util::AlertBox::Question, tr("Attention"),
                                               tr("Can't save to the original format because the following "
                                                  "effects are applied:"),
                                               QMessageBox::Ok | QMessageBox::Cancel, nullptr,
                                               Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    d.alert->SetButtonText(QMessageBox::Ok, tr("Reset effects"));
    d.alert->SetButtonText(QMessageBox::Cancel, tr("Cancel"));
}

// Has to be called before the first ShowToolTip, otherwise the hint appears without its texts and
// its settings key.
void ItemLosslessSaverWidget::SetTextToolTip(const QString& header, const QString& body,
                                             const QString& widgetName, const QString& settingsKey)
{
    ToolTipWidget* tip = m_impl->toolTip;
    tip->SetHeaderText(header);
    tip->SetBodyText(body);
    tip->SetMainWidgetName(widgetName);
    tip->dontShowKey = settingsKey.toStdString();
}

// Shows the hint and then finds a place for it in global coordinates: centred on the page, just
// under the panel, then moved down past visible widgets that it would cover. Does nothing while
// the panel or one of its ancestors is hidden.
void ItemLosslessSaverWidget::ShowToolTip()
{
    if (!isVisible())
        return;
    ToolTipWidget* tip = m_impl->toolTip;
    // Inside the page, under this panel: beside the page it lay over the picture, above the save
    // button over the flip buttons (and took the click meant for them). It steps down past what
    // the page shows below the panel while there is room, else it lies over that text.
    // The page: the widest of its ancestors that is still a side panel of the window.
    QWidget* page = this;
    // The loop does not stop at the first match, so the outermost fitting ancestor wins. In a
    // window 1200 wide the limit is 600: with ancestors 300, 320 and 1200 wide the page is the one
    // of 320. If none fits, the panel itself serves as the page.
    for (QWidget* up = parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (up->width() <= window()->width() / 2)
            page = up;
    const QRect pageRect(page->mapToGlobal(QPoint(0, 0)), page->size());
    const int gap = 4;
    // A page 320 wide leaves 312 for the hint, a gap of 4 on either side. The limit is set before
    // Show and the size is read after it, so the placement works with the size the hint has once
    // shown.
    tip->SetWidthLimit(std::max(0, pageRect.width() - 2 * gap));
    tip->Show();
    const int underPanel = mapToGlobal(QPoint(0, height())).y() + gap;
    // A hint 300 wide on a page 320 wide starts 10 from the page's left edge. The max keeps a hint
    // wider than the page from starting left of it.
    QRect place(QPoint(pageRect.left() + std::max(0, (pageRect.width() - tip->width()) / 2), underPanel),
                tip->size());
    std::vector<QRect> shown;
    // Collects the rectangles to avoid. Only widgets without visible child widgets count: a
    // container spans everything inside it, blank space included, and would push the hint much too
    // far down.
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        const bool leaf =
            std::none_of(widget->children().cbegin(), widget->children().cend(), [](QObject* child) {
                return child->isWidgetType() && static_cast<QWidget*>(child)->isVisible();
            });
        // Leaves out the hint itself, widgets of other windows, and this panel with everything in
        // it, as the hint already starts below the panel.
        if (leaf && widget->isVisible() && widget != tip && widget->window() == window() && widget != this
            && !isAncestorOf(widget))
            shown.emplace_back(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
    // Repeats until a full pass moves nothing, because stepping past one widget can land on
    // another that was checked earlier. It ends because each move puts the top below that widget's
    // bottom and the hint never moves up, so a widget can push it once at most.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& other : shown)
            if (other.intersects(place) && other.bottom() >= place.top()) {
                // QRect::bottom() is the last row inside, hence the + 1: a widget with top 500 and
                // height 40 has bottom 539, and the hint moves to 544, leaving 4 free rows.
                place.moveTop(other.bottom() + 1 + gap);
                moved = true;
            }
    }
    // No free room before the page ends, so the hint goes back to its first place and covers what
    // is there.
    if (place.bottom() > pageRect.bottom())
        place.moveTop(underPanel);
    tip->move(place.topLeft());
}

void ItemLosslessSaverWidget::SetTextQuestionMarkToolTip(const QString& text)
{
    m_impl->questionMark->setToolTip(text);
}
void ItemLosslessSaverWidget::SetClearAllEffectsToolTip(const QString& text)
{
    m_impl->clear->setToolTip(text);
}
void ItemLosslessSaverWidget::SetLosslessSaveEnabled(bool enabled)
{
    m_impl->save->setEnabled(enabled);
}
void ItemLosslessSaverWidget::SetClearAllEffectsEnabled(bool enabled)
{
    m_impl->clear->setEnabled(enabled);
}
bool ItemLosslessSaverWidget::IsLosslessSaveEnabled() const
{
    return m_impl->save->isEnabled();
}
bool ItemLosslessSaverWidget::IsClearAllEffectsEnabled() const
{
    return m_impl->clear->isEnabled();
}
void ItemLosslessSaverWidget::SetProgressEnabled(bool enabled)
{
    m_impl->save->SetProgressEnabled(enabled);
}
void ItemLosslessSaverWidget::SetProgress(const Velmora::Progress& progress)
{
    m_impl->save->SetProgress(progress);
}
// The panel keeps ownership of the button; callers may connect to it or change it but must not
// delete it.
ProgressButton* ItemLosslessSaverWidget::GetSaveButton() const
{
    return m_impl->save;
}
QPushButton* ItemLosslessSaverWidget::GetClearAllEffectsButton() const
{
    return m_impl->clear;
}
ToolTipWidget* ItemLosslessSaverWidget::GetToolTip() const
{
    return m_impl->toolTip;
}

// Replaces the informative text from the previous showing, then returns the box's result, which
// callers compare with QMessageBox::Cancel.
int ItemLosslessSaverWidget::ShowAlertBox(const QString& text)
{
    m_impl->alert->SetInformativeText(text);
    return m_impl->alert->Exec();
}

// When not blocked, exactly one of the two buttons is enabled. With LOSSY_EFFECTS_APPLIED set the
// save is off and the reset on; with it clear, the other way round.
void ItemLosslessSaverWidget::FollowLossyFlags(bool blocked, Velmora::Proc::LossyFlags flags)
{
    // Returns before ShowToolTip, so the hint does not advertise a save that cannot be had.
    if (blocked) {
        SetLosslessSaveEnabled(false);
        SetClearAllEffectsEnabled(false);
        return;
    }
    const bool effectsInTheWay = (flags & LOSSY_EFFECTS_APPLIED) != 0;
    SetLosslessSaveEnabled(!effectsInTheWay);
    SetClearAllEffectsEnabled(effectsInTheWay);
    // Called for either outcome; ShowToolTip itself checks that the panel is visible.
    ShowToolTip();
}

int ItemLosslessSaverWidget::GetLeftContentMargin() const
{
    return m_impl->left;
}
int ItemLosslessSaverWidget::GetRightContentMargin() const
{
    return m_impl->right;
}
int ItemLosslessSaverWidget::GetTopContentMargin() const
{
    return m_impl->top;
}
int ItemLosslessSaverWidget::GetBottomContentMargin() const
{
    return m_impl->bottom;
}
int ItemLosslessSaverWidget::GetMargin() const
{
    return m_impl->margin;
}
void ItemLosslessSaverWidget::SetLeftContentMargin(int value)
{
    m_impl->left = value;
    ApplyMargins();
}
void ItemLosslessSaverWidget::SetRightContentMargin(int value)
{
    m_impl->right = value;
    ApplyMargins();
}
void ItemLosslessSaverWidget::SetTopContentMargin(int value)
{
    m_impl->top = value;
    ApplyMargins();
}
void ItemLosslessSaverWidget::SetBottomContentMargin(int value)
{
    m_impl->bottom = value;
    ApplyMargins();
}
void ItemLosslessSaverWidget::SetMargin(int value)
{
    m_impl->margin = value;
    ApplyMargins();
}

void ItemLosslessSaverWidget::ApplyMargins()
{
    const Impl& d = *m_impl;
    for (QLayout* layout : d.layouts) {
        layout->setContentsMargins(d.left, d.top, d.right, d.bottom);
        layout->setContentsMargins(d.margin, d.margin, d.margin, d.margin);
    }
}

// Qt also delivers this event when an ancestor is hidden, so switching to another page is enough
// to take the hint away.
void ItemLosslessSaverWidget::hideEvent(QHideEvent* event)
{
    // The hint is a window of its own: it must not stay behind when the page or the editing
    // window goes.
    m_impl->toolTip->hide();
    QWidget::hideEvent(event);
}

// Strings already handed to the widgets do not change with the translator, so they are set again
// here before the base class sees the event.
void ItemLosslessSaverWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QWidget::changeEvent(event);
}

} // namespace Velmora::Converter
