// The slider whose value label floats over its handle while the user moves it.
#include "Applications/Reelsmith/Tooltips/SliderWithToolTip.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

using namespace Velmora;
using Converter::SliderWithToolTip;

namespace {

class Slider : public SliderWithToolTip
{
public:
    Slider()
    {
        setOrientation(Qt::Horizontal);
        setRange(0, 100);
        resize(300, 40);
    }
    // The handle in screen coordinates, as the style draws it now.
    QRect Handle() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect local =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        return QRect(mapToGlobal(local.topLeft()), local.size());
    }
};

// The label sits centred over the handle, its lowest row 5 pixels above the handle's top.
void ExpectAboveHandle(const Slider& slider)
{
    const QLabel* label = slider.GetToolTipLabel();
    const QRect handle = slider.Handle();
    // pos() is where the label was moved to: a platform may put a window frame around it.
    const QRect placed(label->pos(), label->size());
    EXPECT_NEAR(placed.center().x(), handle.center().x(), 1.0);
    EXPECT_EQ(placed.bottom(), handle.top() - 5);
}

} // namespace

TEST(SliderWithToolTip, LabelFollowsTheHandleWhileTheUserMovesIt)
{
    Slider slider;
    slider.move(200, 300); // room above it for the label
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider, Velmora::Test::kGenerousMs));
    QLabel* label = slider.GetToolTipLabel();
    EXPECT_EQ(label->objectName(), "toolTipText");
    EXPECT_TRUE(label->windowFlags() & Qt::ToolTip);
    EXPECT_FALSE(label->isVisible());

    // Pressed on the handle and dragged: shown, and kept above the handle as the value changes.
    slider.SetToolTipText("10");
    slider.setValue(10);
    QCoreApplication::processEvents();
    const QPoint handle = slider.mapFromGlobal(slider.Handle().center());
    QTest::mousePress(&slider, Qt::LeftButton, {}, handle);
    EXPECT_TRUE(label->isVisible());
    ExpectAboveHandle(slider);
    slider.setValue(80);
    slider.SetToolTipText("80 (a much longer text)");
    slider.repaint();
    EXPECT_GT(label->width(), label->fontMetrics().horizontalAdvance("80"));
    ExpectAboveHandle(slider);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.mapFromGlobal(slider.Handle().center()));
    EXPECT_FALSE(label->isVisible());

    // The wheel shows it until the mouse leaves.
    QWheelEvent wheel(QPointF(handle), QPointF(slider.mapToGlobal(handle)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
    EXPECT_TRUE(label->isVisible());
    slider.repaint();
    ExpectAboveHandle(slider);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&slider, &leave);
    EXPECT_FALSE(label->isVisible());

    // Keys: shown while the key is down.
    QTest::keyPress(&slider, Qt::Key_Left);
    EXPECT_TRUE(label->isVisible());
    QTest::keyRelease(&slider, Qt::Key_Left);
    EXPECT_FALSE(label->isVisible());
}
