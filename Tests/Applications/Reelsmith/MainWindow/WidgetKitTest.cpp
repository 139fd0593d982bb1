/*
 * Drives the converter's small widgets one by one on a real QApplication and reads the result back
 * through properties, geometry, signal spies and child widgets found by object name. Most input is
 * sent straight to a widget, so its effect can be checked on the next line; work left to the event
 * loop or to the model's thread is waited for first. The hint tests share stored settings, cleared
 * at the start of each, and the output path tests share a fixture with a live model holding one
 * media file. In those, a new name is handed to the model's thread and can be read back once that
 * thread has caught up.
 */
#include "Applications/Reelsmith/Widgets/ComboBoxButton.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"
#include "Applications/Reelsmith/Widgets/StylizedButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace Velmora::Converter;

namespace {

// Reads the dynamic property that the style sheet selectors match on. A widget that has no such
// property gives an empty string, so a comparison with a named state fails instead of crashing.
QString Tag(const QWidget& w)
{
    return w.property("stateTag").toString();
}

// Delivers the event synchronously, so the tag can be read on the next line and the button need
// not be shown. The held buttons passed along are none for a release, as the button is up by then;
// a move carries the button as held, which makes it a drag. The default position lies inside a 40
// by 20 button.
void Send(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint pos = {5, 5})
{
    QMouseEvent event(type, pos, w.mapToGlobal(pos), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// Tells the widget that the pointer came in without moving the display's pointer, so the hover
// state rests on the events sent here.
void Enter(QWidget& w)
{
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(&w, &event);
}

void Leave(QWidget& w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}

} // namespace

// Takes one button through its states in sequence, each step building on the flags left by the one
// before. It also fixes which state wins when several hold: disabled over checked, and checked
// over hovered.
TEST(StylizedButtonTest, StateTagFollowsPointerPressCheckAndEnable)
{
    StylizedButton button;
    button.resize(40, 20);
    EXPECT_EQ(Tag(button), "normal");

    Enter(button);
    EXPECT_EQ(Tag(button), "hovered");
    Send(button, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(Tag(button), "pressed");
    // The point (200, 200) is outside the 40 by 20 button. The tag falls back to hovered, not
    // normal, because no Leave was sent, and moving back in gives pressed without a new press: the
    // press is remembered through the drag.
    Send(button, QEvent::MouseMove, Qt::LeftButton, {200, 200}); // dragged off while pressed
    EXPECT_EQ(Tag(button), "hovered");
    Send(button, QEvent::MouseMove, Qt::LeftButton, {5, 5});
    EXPECT_EQ(Tag(button), "pressed");
    Send(button, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(Tag(button), "hovered");

    Send(button, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(Tag(button), "hovered") << "right clicks leave the pressed flag alone";

    button.setCheckable(true);
    button.setChecked(true);
    EXPECT_EQ(Tag(button), "checked");
    button.setEnabled(false);
    EXPECT_EQ(Tag(button), "disabled");

    // The pointer leaves while the button is disabled: not recorded.
    Leave(button);
    // Unchecked before it is enabled, since a checked button would read "checked" and hide whether
    // the hover flag outlived the Leave.
    button.setChecked(false);
    button.setEnabled(true);
    EXPECT_EQ(Tag(button), "hovered");
    Leave(button);
    EXPECT_EQ(Tag(button), "normal");
}

// Setting the tag a button already has must not polish it again, while a different tag must still
// be taken over.
TEST(StylizedButtonTest, SameTagDoesNotRepolish)
{
    StylizedButton button;
    button.setStyleSheet("QPushButton[stateTag=\"hovered\"] { color: red; }");
    // Gets the first polish over with before the filter is installed; the Polish event it sends
    // would otherwise be counted.
    button.ensurePolished();
    int polishes = 0;
    // Counts Polish events and lets them all through. The counter is declared after the button and
    // so destroyed before it; Qt removes a destroyed object from the filters by itself.
    struct Counter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Polish)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &polishes;
    button.installEventFilter(&counter);
    // A new button already counts as "normal", so this call changes nothing.
    button.SetStateTag("normal");
    EXPECT_EQ(polishes, 0);
    button.SetStateTag("hovered");
    EXPECT_EQ(Tag(button), "hovered");
}

// Being checked is how the button asks for its drop-down, and the drop-down's hiding is what
// unchecks it again. The button remembers one drop-down at a time, the last one shown.
TEST(DropDownButtonTest, CheckRequestsHideUnchecksAndReplacedDropDownIsForgotten)
{
    QWidget window;
    window.resize(300, 200);
    auto* button = new DropDownButton(&window);
    button->setGeometry(200, 10, 50, 20);
    window.show();

    QSignalSpy requested(button, &DropDownButton::DropDownRequested);
    button->setChecked(true);
    EXPECT_EQ(requested.count(), 1);
    button->setChecked(false);
    EXPECT_EQ(requested.count(), 1) << "unchecking asks for nothing";

    // Popups without a parent are positioned in global coordinates, which is why their position is
    // compared with mapped points below. They live on the stack, so the button must not take
    // ownership of them.
    QWidget first(nullptr, Qt::Popup);
    first.resize(120, 40);
    QWidget second(nullptr, Qt::Popup);
    second.resize(30, 30);

    button->setChecked(true);
    button->ShowDropDown(&first);
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(button->isChecked()) << "showing does not change the checked state";
    // Without a positioner: right edges line up, top at the button's bottom; wider extends left.
    const QPoint expected = button->mapToGlobal(QPoint(button->width() - 120, button->height()));
    // The button is 50 wide and the drop-down 120, so the left edge falls at 50 - 120 = -70 from
    // the button's own. With the button at x = 200 in the window, the drop-down spans 130 to 250
    // and ends where the button ends.
    EXPECT_EQ(first.pos(), expected);
    EXPECT_LT(first.pos().x(), button->mapToGlobal(QPoint(0, 0)).x());

    // The second drop-down takes the first one's place, so hiding the first must leave the button
    // checked.
    button->ShowDropDown(&second);
    first.hide();
    EXPECT_TRUE(button->isChecked()) << "only the remembered drop-down unchecks the button";
    second.hide();
    EXPECT_FALSE(button->isChecked());
    // The two requests come from the two setChecked(true) calls; showing a drop-down and the
    // unchecking on hide add none.
    EXPECT_EQ(requested.count(), 2);
}

// With the second argument true, the drop-down's signals are blocked while it is being placed and
// shown, and let through again by the time the call returns.
TEST(DropDownButtonTest, BlocksSignalsOnlyWhileShowingAndUsesPositioner)
{
    DropDownButton button;
    QWidget dropDown(nullptr, Qt::Popup);
    QWidget* positioned = nullptr;
    bool blockedDuringPlacement = false;
    // Runs inside ShowDropDown, which makes it the place to look at the blocked flag. Its argument
    // is the button to place the drop-down against, not the drop-down, so a positioner has to know
    // its drop-down by other means.
    button.SetPositioner([&](QWidget* w) {
        positioned = w;
        blockedDuringPlacement = dropDown.signalsBlocked();
    });
    button.ShowDropDown(&dropDown, true);
    EXPECT_EQ(positioned, &button);
    EXPECT_TRUE(blockedDuringPlacement);
    EXPECT_FALSE(dropDown.signalsBlocked());
    dropDown.hide();
}

// The parts are looked up by object name, so renaming one in the widget breaks this test as well
// as any style rule that uses the name.
TEST(ComboBoxButtonTest, LaysOutNamedPartsAndElidesText)
{
    ComboBoxButton button;
    for (const char* name : {"mainContentFrame", "iconLabel", "textLabel", "arrowLabel"})
        EXPECT_NE(button.findChild<QWidget*>(name), nullptr) << name;
    auto* text = button.findChild<ElidingTextLabel*>("textLabel");
    ASSERT_NE(text, nullptr);
    button.resize(80, 24);
    button.show();
    const QString longText(200, QChar('x'));
    button.SetButtonText(longText);
    EXPECT_EQ(button.GetButtonText(), longText);
    // The label holds the shortened text, as 200 characters do not fit into 80 pixels, while the
    // button still returns the full one. Code that needs the text must ask the button, not the
    // label.
    EXPECT_LT(text->text().size(), longText.size());
    button.SetTextElideMode(Qt::ElideMiddle);
    EXPECT_EQ(text->GetElideMode(), Qt::ElideMiddle);
    EXPECT_TRUE(button.isCheckable());
}

// ---- hint popup, modal popup, list view, editors ------------------------------------------------

#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/MainWindow/OutputPathEditor.h"
#include "Applications/Reelsmith/Widgets/CustomStepTimeEdit.h"
#include "Applications/Reelsmith/Widgets/DynamicIconButton.h"
#include "Applications/Reelsmith/Widgets/MinimizePanelButton.h"
#include "Applications/Reelsmith/Widgets/ModalPopup.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "ProgramShell/SettingsManager.h"
#include "Tests/Support/ModelItems.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using Velmora::ToolTipWidget;

namespace {

// Removes the keys the hints may store, so that a value left by an earlier run cannot keep a hint
// hidden. A test that uses another key has to add it to the list, and each test passes an id of
// its own to stay clear of the others.
std::shared_ptr<Velmora::App::SettingsManager> FreshSettings(const QString& id)
{
    auto settings = std::make_shared<Velmora::App::SettingsManager>(id, "Velmora");
    for (const char* key : {"hintKey", "dont_show_file_merge_tooltip"})
        settings->Remove(key);
    return settings;
}

} // namespace

// Rules on "stateTag" style the button and the widgets inside it. A list disabled at once changes
// the tag of every button in it, and each re-polish matches the whole sheet again for the button
// and what is inside it: a button is re-polished before it is drawn, one out of sight when it
// comes into sight (scrolled to, or its page shown).
TEST(StylizedButtonTest, StateRulesReachButtonsAndTheirInsidesAsTheyComeIntoSight)
{
    // One colour for the button's own rule and one for the rule on labels inside it: checking both
    // shows that a re-polish reached the children too.
    const QColor buttonText(200, 0, 0);
    const QColor labelText(0, 0, 200);
    QWidget window;
    window.setStyleSheet("QPushButton[stateTag=\"disabled\"] { color: rgb(200, 0, 0); }"
                         "QPushButton[stateTag=\"disabled\"] QLabel { color: rgb(0, 0, 200); }");
    auto* content = new QWidget(&window);
    auto* layout = new QVBoxLayout(content);
    // A fixed height of 120 for 60 rows leaves the last rows scrolled out of sight, while the
    // first is in view.
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFixedHeight(120);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    std::vector<ComboBoxButton*> buttons;
    for (int i = 0; i < 60; ++i) {
        buttons.push_back(new ComboBoxButton);
        buttons.back()->SetButtonText(QString("row %1").arg(i));
        rows->addWidget(buttons.back());
    }
    area->setWidget(column);
    layout->addWidget(area);
    auto* pages = new QStackedWidget;
    pages->addWidget(new QWidget);
    auto* onPage = new ComboBoxButton;
    onPage->SetButtonText("on a page");
    pages->addWidget(onPage);
    // The page is current while the window comes up and is put away afterwards, so its button has
    // been shown and polished once. Without that, its first polish on being shown later would pick
    // up the disabled state anyway and prove nothing.
    pages->setCurrentWidget(onPage);
    layout->addWidget(pages);
    window.resize(240, 200);
    content->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pages->setCurrentIndex(0);

    // Polishing with a style sheet puts the rule's colour into the widget's palette, so the style
    // can be read without looking at pixels. The Active group is named outright to keep the result
    // independent of whether the window is active.
    const auto text = [](const QWidget* w) {
        return w->palette().color(QPalette::Active, w->foregroundRole());
    };
    const auto label = [](const ComboBoxButton* b) { return b->findChild<QLabel*>("textLabel"); };
    const auto styledDisabled = [&](const ComboBoxButton* b) {
        return text(b) == buttonText && text(label(b)) == labelText;
    };
    // Disables all the buttons through their common parent. The new style comes shortly
    // afterwards, not within this call, hence the wait for the first row.
    content->setEnabled(false);
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return styledDisabled(buttons.front()); }));
    // The label inside is asked, not the button: it matches the nested rule only once its button
    // has been re-polished. The check has to come before anything scrolls the last row into view.
    EXPECT_NE(text(label(buttons.back())), labelText)
        << "a button out of sight was re-polished with the rest";
    EXPECT_NE(text(label(onPage)), labelText) << "a button on a page not shown was re-polished with the rest";

    area->ensureWidgetVisible(buttons.back());
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return styledDisabled(buttons.back()); }));
    pages->setCurrentWidget(onPage);
    // No wait here, unlike after scrolling: the button has to be styled by the time the page
    // switch returns, or it could be drawn once in its old look.
    EXPECT_TRUE(styledDisabled(onPage)) << "shown without its state";

    // The same the other way round: enabling must take the disabled colours off again, inside the
    // button as well.
    content->setEnabled(true);
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return text(label(onPage)) != labelText; }));
    EXPECT_NE(text(onPage), buttonText);
}

// Two separate ways to keep a hint from coming back: showOnce holds for the one object, while the
// check box stores its choice under dontShowKey and so reaches hints made later with the same
// settings.
TEST(ToolTipWidgetTest, ShowOnceAndNeverShowAgainChoice)
{
    auto settings = FreshSettings("ToolTipWidgetTest");
    QWidget owner;
    auto* hint = new ToolTipWidget(&owner, true);
    hint->SetSettingsManager(settings);
    hint->dontShowKey = "hintKey";
    hint->showOnce = true;
    hint->Show();
    EXPECT_TRUE(hint->isVisible());
    hint->findChild<QPushButton*>("closeButton")->click();
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(hint->IsPointerOutside());
    hint->Show();
    EXPECT_FALSE(hint->isVisible()) << "show-once hints show once per object";

    // The check box writes both ways; a stored true keeps a new hint hidden.
    auto* again = new ToolTipWidget(&owner, true);
    again->SetSettingsManager(settings);
    again->dontShowKey = "hintKey";
    again->Show();
    ASSERT_TRUE(again->isVisible());
    auto* box = again->findChild<QCheckBox*>("dontShowTooltipCheckBox");
    box->setChecked(true);
    // The default passed is the opposite of the value expected, here and below, so a key that was
    // not written at all fails the check.
    EXPECT_TRUE(settings->ReadBool("hintKey", false));
    box->setChecked(false);
    EXPECT_FALSE(settings->ReadBool("hintKey", true));
    box->setChecked(true);
    again->hide();
    // On the stack although it has a parent: it is destroyed before the owner and leaves the
    // owner's children by doing so, so it is not deleted twice.
    ToolTipWidget third(&owner, true);
    third.SetSettingsManager(settings);
    third.dontShowKey = "hintKey";
    third.Show();
    EXPECT_FALSE(third.isVisible());
}

TEST(ToolTipWidgetTest, AClickElsewhereClosesTheHintAndAClickOnItDoesNot)
{
    auto settings = FreshSettings("ToolTipWidgetTest3");
    QWidget owner;
    auto* elsewhere = new QPushButton("Elsewhere", &owner);
    owner.resize(400, 300);
    owner.show();
    auto* hint = new ToolTipWidget(&owner, true);
    hint->SetSettingsManager(settings);
    hint->SetHeaderText("Header");
    hint->Show();
    // Placed 50 pixels beyond the owner's right edge, so that no point of the hint lies over the
    // button clicked next.
    hint->move(owner.geometry().right() + 50, owner.geometry().top());
    ASSERT_TRUE(hint->isVisible());
    // The check box is a child of the hint, so this counts as a click on the hint itself.
    QTest::mouseClick(hint->findChild<QCheckBox*>("dontShowTooltipCheckBox"), Qt::LeftButton);
    EXPECT_TRUE(hint->isVisible());
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_FALSE(hint->isVisible());
}

// A hint appears at its size, painted once: it was shown at a default size and resized at
// once, and painted again for the focus it took. (Its rich-text labels repaint themselves once
// their text is laid out, which is theirs: the close button tells.)
TEST(ToolTipWidgetTest, AppearsAtItsSizeInOnePaint)
{
    auto settings = FreshSettings("ToolTipWidgetTest4");
    QWidget owner;
    auto* hint = new ToolTipWidget(&owner, true);
    hint->SetSettingsManager(settings);
    hint->SetHeaderText("<b>A header</b>");
    hint->SetBodyText("A body text<br> on two lines");
    hint->SetCheckBoxText("Don't show again");
    QPalette steady = hint->palette(); // the same colours for an active window, as the themes have
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        steady.setBrush(QPalette::Inactive, QPalette::ColorRole(role),
                        steady.brush(QPalette::Active, QPalette::ColorRole(role)));
    // With the same colours for active and inactive, the hint has no reason to repaint when its
    // window becomes active, which would spoil the count of paints.
    hint->setPalette(steady);
    // Notes the hint's size at the moment of its Show event and counts the paints of the close
    // button alone. A comparison that holds adds 1 to the count, others add 0.
    struct Watch : QObject
    {
        QWidget* hint = nullptr;
        int paints = 0;
        QSize shownAt;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched == hint)
                shownAt = hint->size();
            paints += event->type() == QEvent::Paint && watched->objectName() == "closeButton";
            return false;
        }
    } watch;
    watch.hint = hint;
    // Installed on both objects, because a filter sees just the events of the object it is
    // installed on: Show comes from the hint, Paint from its close button.
    hint->installEventFilter(&watch);
    hint->findChild<QPushButton*>("closeButton")->installEventFilter(&watch);
    // Several rounds, since handling one event can post further ones, such as a layout or repaint
    // request, that are delivered in a later round.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    hint->Show();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return watch.paints > 0; }));
    settle();
    // Equal sizes mean that the hint was not resized after it appeared; a single paint means that
    // nothing asked for a second one.
    EXPECT_EQ(hint->size(), watch.shownAt);
    EXPECT_EQ(1, watch.paints);

    watch.paints = 0;
    // Sent straight to the hint, so the reaction to focus is tested whether or not the window
    // manager hands focus over. The count was set back to 0 before it, so a paint seen now comes
    // from this step.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(hint, &focusIn);
    settle();
    EXPECT_EQ(0, watch.paints);
}

// A choice is stored only where the hint offers the check box and has a key to store it under;
// with either one lacking, toggling the box leaves the settings alone.
TEST(ToolTipWidgetTest, WithoutCheckBoxOrKeyNothingIsWritten)
{
    auto settings = FreshSettings("ToolTipWidgetTest2");
    QWidget owner;
    ToolTipWidget noBox(&owner, false);
    noBox.SetSettingsManager(settings);
    noBox.dontShowKey = "hintKey";
    // The box exists even in a hint made without one and is merely hidden, so it can still be
    // toggled from code.
    auto* box = noBox.findChild<QCheckBox*>("dontShowTooltipCheckBox");
    EXPECT_TRUE(box->isHidden());
    box->setChecked(true);
    EXPECT_FALSE(settings->Contains("hintKey"));

    ToolTipWidget noKey(&owner, true);
    noKey.SetSettingsManager(settings);
    noKey.findChild<QCheckBox*>("dontShowTooltipCheckBox")->setChecked(true);
    EXPECT_FALSE(settings->Contains("hintKey"));
    noKey.Show();
    EXPECT_TRUE(noKey.isVisible());
}

// The overlay keeps one popup at a position of its own and closes in two steps: the popup hides at
// once, while the overlay's hiding and its Closed signal come later from the event loop.
TEST(ModalPopupTest, CarriesClosesAndReplacesPopup)
{
    QWidget window;
    window.resize(400, 300);
    Velmora::Utils::ModalPopup overlay(&window);
    overlay.resize(400, 300);
    EXPECT_EQ(overlay.GetBackgroundColor(), QColor(0, 0, 0, 100));
    EXPECT_FALSE(overlay.IsModal());
    EXPECT_EQ(overlay.GetPopup(), nullptr);

    auto* popup = new QWidget;
    popup->resize(100, 50);
    overlay.SetPopup(popup);
    overlay.SetPopupPosition({10, 20});
    // The popup keeps the 100 by 50 it was given; the overlay sets just its position.
    EXPECT_EQ(overlay.GetPopupGeometry(), QRect(10, 20, 100, 50));
    window.show();
    overlay.show();
    EXPECT_TRUE(popup->isVisible());

    QSignalSpy closed(&overlay, &Velmora::Utils::ModalPopup::Closed);
    // Modal: a click beside the popup does nothing.
    overlay.SetModal(true);
    // The release alone is sent, as that is what closes the popup. The point (300, 250) is well
    // clear of the popup, which covers x 10 to 109 and y 20 to 69.
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_TRUE(popup->isVisible());
    // Not modal: a click beside hides the popup, then the overlay on the next turn.
    overlay.SetModal(false);
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_FALSE(popup->isVisible());
    // Waits on the spy, because the signal has not been sent yet when the popup is already hidden.
    ASSERT_TRUE(closed.wait(Velmora::Test::kGenerousMs));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(closed.count(), 1);

    // Replacing hands the old popup back parentless, alive.
    auto* second = new QWidget;
    // SetPopup takes the new popup as the overlay's and gives up the old one without deleting it.
    // Whoever replaces a popup has to delete it, as done below.
    overlay.SetPopup(second);
    EXPECT_EQ(popup->parent(), nullptr);
    delete popup;
    // Deleting the current popup from outside must leave the overlay with no popup and a null
    // geometry, not with a pointer to the deleted widget.
    delete second;
    EXPECT_EQ(overlay.GetPopup(), nullptr);
    EXPECT_TRUE(overlay.GetPopupGeometry().isNull());
}

// Escape belongs to the popup while one is open and to the window otherwise. Once the popup has
// closed, the overlay must be out of the way as well, so that the next click reaches what lies
// behind it.
TEST(ModalPopupTest, EscapeClosesThePopupAndTheNextClickActs)
{
    QWidget window;
    window.resize(400, 300);
    auto* behind = new QPushButton("Convert", &window);
    behind->setGeometry(250, 200, 100, 40);
    // The window's own Escape (leaving full screen) must not take the key from the popup.
    int windowEscapes = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowEscapes; });
    Velmora::Utils::ModalPopup overlay(&window);
    overlay.resize(400, 300);
    auto* popup = new QWidget;
    auto* bitrate = new QSpinBox(popup);
    popup->resize(100, 50);
    overlay.SetPopup(popup);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus and window shortcuts need an active window; without this the shortcut could stay
    // silent for the wrong reason and the count of 0 below would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, Velmora::Test::kGenerousMs));
    overlay.show();
    overlay.raise();
    bitrate->setFocus();

    QSignalSpy closed(&overlay, &Velmora::Utils::ModalPopup::Closed);
    // Sent to the spin box, the widget that has the focus inside the popup, so the key has to be
    // caught on behalf of a child.
    QTest::keyClick(bitrate, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(windowEscapes, 0);
    ASSERT_TRUE(closed.wait(Velmora::Test::kGenerousMs));
    EXPECT_FALSE(overlay.isVisible());

    QSignalSpy clicked(behind, &QPushButton::clicked);
    // Clicks the native window, not the button, so Qt works out which widget lies under the point.
    // The button covers (250, 200) to (349, 239), and an overlay still in place would take the
    // click instead.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 220));
    EXPECT_EQ(clicked.count(), 1);
    // Without a popup, Escape is the window's again.
    QTest::keyClick(behind, Qt::Key_Escape);
    EXPECT_EQ(windowEscapes, 1);
    // Hands the popup back without a parent first, so that the delete below is the only one.
    overlay.SetPopup(nullptr);
    delete popup;
}

namespace {

// Records what the list view passes on. A drag is accepted for paths that contain "accept", so a
// test steers the answer through the file name; a drop is always taken.
struct RecordingObserver : Velmora::Gui::IDragDropEventFilterObserver
{
    bool HandleFileDrag(const std::string& path) override
    {
        asked.push_back(path);
        return path.find("accept") != std::string::npos;
    }
    bool HandleFileDrop(const std::string& path) override
    {
        dropped.push_back(path);
        return true;
    }
    std::vector<std::string> asked;
    std::vector<std::string> dropped;
};

} // namespace

// A drag is settled by the first acceptance, so the URLs after it are not asked about. A drop goes
// to all observers with all files, even when an observer returns true for one.
TEST(DragDropListViewTest, ExternalDragsAskObserversLastUrlFirst)
{
    DragDropListView view;
    QStandardItemModel model(3, 1);
    view.setModel(&model);
    view.setAcceptDrops(true);
    view.resize(200, 200);
    view.show();
    RecordingObserver first, second;
    view.InstallDragDropObserver(&first);
    // Installed a second time on purpose: the drop below must still bring it three paths, not six,
    // and one removal must be enough.
    view.InstallDragDropObserver(&first);
    view.InstallDragDropObserver(&second);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/refuse.mp4"), QUrl::fromLocalFile("/tmp/accept.mp4")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport, which is the widget that receives drags and drops in a Qt scroll area;
    // the view handles them from there.
    QApplication::sendEvent(view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    ASSERT_EQ(first.asked.size(), 1u) << "the last URL is asked first and accepted";
    EXPECT_EQ(first.asked[0], "/tmp/accept.mp4");

    QMimeData three;
    three.setUrls({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b"), QUrl::fromLocalFile("/c")});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    // The order is the reverse of the URL list, so an observer that inserts each file at the same
    // place ends up with the original order.
    EXPECT_EQ(first.dropped, (std::vector<std::string>{"/c", "/b", "/a"}));
    EXPECT_EQ(second.dropped, first.dropped) << "every observer gets every file";

    view.RemoveDragDropObserver(&first);
    first.dropped.clear();
    QApplication::sendEvent(view.viewport(), &drop);
    EXPECT_TRUE(first.dropped.empty());
}

TEST(DragDropListViewTest, KeysCurrentRowAndDroppedElement)
{
    DragDropListView view;
    QStandardItemModel model(3, 1);
    view.setModel(&model);
    QSignalSpy rows(&view, &DragDropListView::currentRowChanged);
    // A dropped element becomes both the current and the selected one, and its row is announced
    // through the signal.
    view.OnElementDropped(model.index(2, 0));
    EXPECT_EQ(view.currentIndex().row(), 2);
    EXPECT_TRUE(view.selectionModel()->isSelected(model.index(2, 0)));
    // More than one signal is allowed on the way; the last one has to carry the final row.
    ASSERT_GE(rows.count(), 1);
    EXPECT_EQ(rows.last().at(0).toInt(), 2);

    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool passedOn;
    };
    for (const Case& c :
         {Case{Qt::Key_Space, Qt::NoModifier, true}, Case{Qt::Key_Left, Qt::NoModifier, true},
          Case{Qt::Key_Right, Qt::NoModifier, true}, Case{Qt::Key_Space, Qt::ShiftModifier, false},
          Case{Qt::Key_Up, Qt::NoModifier, false}}) {
        SCOPED_TRACE(int(c.key));
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        // Accepted beforehand, so an event that comes back unaccepted was turned down by the view
        // itself, which is how Qt passes a key on to the parent.
        event.setAccepted(true);
        QApplication::sendEvent(&view, &event);
        if (c.passedOn) {
            EXPECT_FALSE(event.isAccepted());
        }
    }
}

// Gives each test a model with one item, a copy of a media file in a folder of its own, so the
// source is known to be "clip.mp4". The folder is declared before the model and therefore outlives
// it, and the files are still there while the model shuts down.
class OutputPathEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_source = m_folder.filePath("clip.mp4");
        ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_tone.mp4"), m_source));
        m_uid = m_model.AddItem(Velmora::ioPath::FromQString(m_source), nullptr);
        // The model works on a thread of its own; the tests start from a settled item. A failure
        // in here makes the test body be skipped.
        ASSERT_TRUE(m_model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    }

    QTemporaryDir m_folder;
    QString m_source;
    Velmora::TranscoderModel m_model;
    unsigned int m_uid = 0;
};

TEST_F(OutputPathEditorTest, RenamesAndRefusesNamesThatAreNotSafe)
{
    Velmora::OutputPathEditor editor(m_model);
    editor.SetItemUid(m_uid);
    auto& ui = editor.GetUi();
    EXPECT_EQ(ui.inputFilename->text(), "clip.mp4");
    const QString initial = ui.outputFilename->text();
    EXPECT_FALSE(initial.isEmpty());

    // What the model's thread published last for the item.
    const auto destination = [this] { return m_model.GetItemState(m_uid)->destination; };
    const std::string before = destination();
    QSignalSpy closed(&editor, &Velmora::OutputPathEditor::Closed);
    // Nothing, blanks and the two directory names cannot be a file name. The last two stand for
    // the source itself, with and without its extension, since the output must not land on the
    // file it is made from.
    for (const QString& bad :
         {QString(), QString("  "), QString("."), QString(".."), QString("clip.mp4"), QString("clip")}) {
        SCOPED_TRACE(bad.toStdString());
        editor.show();
        ui.outputFilename->setText(bad);
        editor.Accept();
        EXPECT_TRUE(editor.isVisible()) << "a refused name keeps the editor open";
        EXPECT_TRUE(ui.outputFilename->property("invalid").toBool());
        EXPECT_EQ(destination(), before);
    }
    // The spy has been listening through all six refusals, so none of them reported the editor as
    // closed.
    EXPECT_EQ(closed.count(), 0);

    ui.outputFilename->setText("renamed");
    editor.Accept();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(closed.count(), 1);
    m_model.WaitForOwnChanges(); // the name is chosen on the model's thread
    // Compares the name without its extension, because just "renamed" was typed and the model
    // completes it.
    EXPECT_EQ(QFileInfo(QString::fromStdString(destination())).completeBaseName(), "renamed");
    EXPECT_NE(QString::fromStdString(destination()), m_source);

    // Cancel touches nothing.
    editor.SetItemUid(m_uid);
    editor.show();
    ui.outputFilename->setText("other");
    ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(editor.isVisible());
    // One from the accepted name and one from Cancel: both ways out send Closed, so a listener
    // cannot tell from the signal alone whether a name was taken.
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(QFileInfo(QString::fromStdString(destination())).completeBaseName(), "renamed");

    // An unknown item hides the editor.
    editor.show();
    editor.SetItemUid(99999);
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(OutputPathEditorTest, TypingKeepsEveryNameCharacterAndTheEditorSaysWhyANameIsRefused)
{
    Velmora::OutputPathEditor editor(m_model);
    editor.SetItemUid(m_uid);
    editor.show();
    auto& ui = editor.GetUi();
    // What the model's thread published last for the item.
    const auto destination = [this] { return m_model.GetItemState(m_uid)->destination; };
    const std::string before = destination();

    ui.outputFilename->clear();
    // Typed key by key, unlike setText, so that each character passes through whatever filters the
    // field's typing.
    QTest::keyClicks(ui.outputFilename, "new10x 0 #%&'~");
    EXPECT_EQ(ui.outputFilename->text(), "new10x 0 #%&'~");
    EXPECT_TRUE(ui.refusalLabel->isHidden());

    // The separator cannot be typed, and the editor says so.
    ui.outputFilename->clear();
    QTest::keyClicks(ui.outputFilename, "../");
    // The two dots stay and just the slash is dropped: typing refuses single characters, while the
    // name as a whole is judged on Enter.
    EXPECT_EQ(ui.outputFilename->text(), "..");
    EXPECT_FALSE(ui.refusalLabel->isHidden());
    EXPECT_TRUE(ui.refusalLabel->text().contains('/')) << ui.refusalLabel->text().toStdString();
    QTest::keyClicks(ui.outputFilename, "x");
    EXPECT_EQ(ui.outputFilename->text(), "..x");

    // What is left would be a hidden file: Enter is refused with its reason.
    QTest::keyClick(ui.outputFilename, Qt::Key_Return);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(ui.refusalLabel->isHidden());
    EXPECT_TRUE(ui.refusalLabel->text().contains("hidden")) << ui.refusalLabel->text().toStdString();
    EXPECT_EQ(destination(), before);

    // Typing again clears the reason; Enter confirms a good name.
    ui.outputFilename->clear();
    QTest::keyClicks(ui.outputFilename, "new10x");
    EXPECT_TRUE(ui.refusalLabel->isHidden());
    // The keypad's Enter, where the refusal above used Return; both have to confirm.
    QTest::keyClick(ui.outputFilename, Qt::Key_Enter);
    EXPECT_FALSE(editor.isVisible());
    m_model.WaitForOwnChanges();
    EXPECT_EQ(QFileInfo(QString::fromStdString(destination())).completeBaseName(), "new10x");
}

TEST_F(OutputPathEditorTest, TheEditorShrinksBackOnceTheReasonGoes)
{
    // A pop-up, as the window shows it.
    Velmora::OutputPathEditor editor(m_model);
    editor.setWindowFlags(Qt::Popup);
    auto& ui = editor.GetUi();
    editor.SetItemUid(m_uid);
    editor.show();
    QApplication::processEvents();
    // The height without a reason, taken after the events have run so that the layout has settled.
    // The later heights are compared with it.
    const int plain = editor.height();

    ui.outputFilename->clear();
    editor.Accept();
    QApplication::processEvents();
    ASSERT_FALSE(ui.refusalLabel->isHidden());
    EXPECT_GT(editor.height(), plain) << "room for the reason";

    // Typing takes the reason away; so does opening the editor again after Cancel.
    QTest::keyClicks(ui.outputFilename, "x");
    QApplication::processEvents();
    EXPECT_EQ(editor.height(), plain);
    // "x" is a good name, so this closes the editor and the second half starts from a fresh
    // opening.
    editor.Accept();
    ASSERT_FALSE(editor.isVisible());
    ui.outputFilename->clear();
    editor.SetItemUid(m_uid);
    editor.show();
    ui.outputFilename->clear();
    editor.Accept();
    QApplication::processEvents();
    ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
    editor.SetItemUid(m_uid);
    editor.show();
    QApplication::processEvents();
    EXPECT_EQ(editor.height(), plain);
}

// The rename is made on the model's thread, which is held up here to stretch the moment between
// Enter and the finished name. In that time the editor has to show the name it handed over, not
// the older one the model still publishes.
TEST_F(OutputPathEditorTest, OpenedAgainBeforeTheModelMadeTheNameItShowsTheNameHandedOver)
{
    Velmora::OutputPathEditor editor(m_model);
    auto& ui = editor.GetUi();
    const auto baseName = [this] {
        return QFileInfo(QString::fromStdString(m_model.GetItemState(m_uid)->destination)).completeBaseName();
    };
    Velmora::Test::ModelThreadHolder holder(m_model, m_uid);
    // The thread must be held before the name is entered; otherwise the model could finish the
    // rename first and the case would not arise.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return holder.Holding(); }));
    editor.SetItemUid(m_uid);
    editor.show();
    ui.outputFilename->selectAll();
    QTest::keyClicks(ui.outputFilename, "renamed");
    QTest::keyClick(ui.outputFilename, Qt::Key_Return);
    ASSERT_FALSE(editor.isVisible());

    // Opened again at once, and taken as it shows: the name stays the one handed over.
    editor.SetItemUid(m_uid);
    editor.show();
    EXPECT_EQ(ui.outputFilename->text(), "renamed");
    QTest::keyClick(ui.outputFilename, Qt::Key_Return);
    // The thread is still held after the second Enter, so the editor took the name without waiting
    // for it.
    EXPECT_TRUE(holder.Holding()) << "the editor waited for the model's thread";
    // Released before the wait on the next line, which needs the model's thread to make progress.
    holder.Release();
    m_model.WaitForOwnChanges();
    EXPECT_EQ(baseName(), "renamed");

    // Once the model made it, the editor shows the model's own name, with its extension.
    EXPECT_TRUE(Velmora::Test::WaitFor([&] {
        // Sets the item anew on each try, as that is when the field is filled. The expected text
        // ends up as "renamed.mp4", where the handed-over name had no extension.
        editor.SetItemUid(m_uid);
        return ui.outputFilename->text() == baseName() + ".mp4";
    }));
}

TEST(MinimizePanelButtonTest, TogglesPanelAndFollowsAnchor)
{
    QWidget parent;
    parent.resize(500, 300);
    auto* anchor = new QWidget(&parent);
    anchor->setGeometry(0, 100, 400, 2);
    auto* panel = new QWidget(&parent);
    Velmora::MinimizePanelButton button(&parent, anchor, panel);
    button.resize(20, 10);
    parent.show();
    QSignalSpy changed(&button, &Velmora::MinimizePanelButton::isMinimizedChanged);
    button.click();
    EXPECT_TRUE(button.isMinimized());
    EXPECT_TRUE(panel->isHidden());
    button.click();
    EXPECT_FALSE(button.isMinimized());
    EXPECT_EQ(changed.count(), 2);
    // Already not minimized, so the count stays at 2: the signal reports changes, not calls.
    button.setIsMinimized(false);
    EXPECT_EQ(changed.count(), 2);
    anchor->resize(300, 2);
    // The button's right edge stays 41 pixels inside the anchor's: 300 - 41 = 259, so x is 239 at
    // a width of 20. Its bottom overlaps the anchor by 2 pixels, which puts y at 100 - 10 + 2 = 92
    // for a height of 10.
    EXPECT_EQ(button.x() + button.width(), 300 - 41);
    EXPECT_EQ(button.y(), 100 - button.height() + 2);
    // Hides the panel directly and leaves the minimized state as it was, so the two can differ
    // after this call.
    button.MinimizePanel(true);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(button.isMinimized());
}

TEST(CustomStepTimeEditTest, StepsBySectionStepSize)
{
    Velmora::Gui::CustomStepTimeEdit edit;
    edit.setDisplayFormat("HH:mm:ss.zzz");
    edit.setTime(QTime(0, 0, 1, 0));
    edit.setCurrentSection(QDateTimeEdit::MSecSection);
    edit.stepBy(1);
    EXPECT_EQ(edit.time(), QTime(0, 0, 1, 1)) << "no entry steps by one";
    edit.SetSectionSteps(QDateTimeEdit::MSecSection, 50);
    // A second entry for the same section replaces the first. Three steps of 100 take 1.001 s to
    // 1.301 s; with 50 it would have been 1.151 s.
    edit.SetSectionSteps(QDateTimeEdit::MSecSection, 100);
    edit.stepBy(3);
    EXPECT_EQ(edit.time(), QTime(0, 0, 1, 301));
    edit.setCurrentSection(QDateTimeEdit::SecondSection);
    edit.stepBy(1);
    EXPECT_EQ(edit.time(), QTime(0, 0, 2, 301)) << "other sections step by one unit";
    // A step size of 0 is kept as such and not taken for a lacking entry: five steps of 0 leave
    // the time where it was.
    edit.SetSectionSteps(QDateTimeEdit::SecondSection, 0);
    edit.stepBy(5);
    EXPECT_EQ(edit.time(), QTime(0, 0, 2, 301));
}

TEST(ProgressButtonTest, ClampsProgressAndCancelsInProgressMode)
{
    Velmora::ProgressButton button;
    button.resize(201, 30);
    // Values below 0 and above 100 are clamped to those limits. The pair with 50 has to stay last,
    // as the filled width below is read at that progress.
    for (auto [in, out] : {std::pair{-5, 0}, {0, 0}, {100, 100}, {250, 100}, {50, 50}}) {
        button.SetProgress(Velmora::Progress(in, 0, 0));
        EXPECT_EQ(button.GetProgress(), out) << in;
    }
    // Half of 201 pixels would be 100.5; the width comes out as the whole number 100.
    EXPECT_EQ(button.GetFilledWidth(), 100);
    auto* cancel = button.findChild<QPushButton*>("cancelButton");
    ASSERT_NE(cancel, nullptr);
    // Shown first, because a child of a hidden widget is not visible either way and the check
    // below would pass without meaning.
    button.show();
    EXPECT_FALSE(cancel->isVisible());
    button.SetProgressEnabled(true);
    EXPECT_TRUE(cancel->isVisible());
    QSignalSpy canceled(&button, &Velmora::ProgressButton::Canceled);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    cancel->click();
    EXPECT_EQ(canceled.count(), 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 0) << "no clicks while in progress mode";
    QSignalSpy colour(&button, &Velmora::ProgressButton::TextColorChanged);
    button.SetTextColor(Qt::red);
    // The same colour again must not send the signal a second time.
    button.SetTextColor(Qt::red);
    EXPECT_EQ(colour.count(), 1);
    EXPECT_DOUBLE_EQ(Velmora::Saturate(-1.0, 0.0, 1.0), 0.0);
}
