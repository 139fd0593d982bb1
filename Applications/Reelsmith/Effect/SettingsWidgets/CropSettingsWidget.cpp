/*
 * Turns typed sizes, aspect choices and frames dragged on the player into one crop, held in m_crop
 * as fractions of the source picture. Typed sizes pass through the spinner handlers into
 * OnSizeTyped, dragged frames arrive in SettingsChanged, and both end by informing the overlay and
 * the item. m_written remembers the frame last stored in the item, which is how a real change is
 * told from a repeated one. OnActiveItemChanged clears the state of the previous item before
 * SetEditorActive loads the next one. Code that sets controls itself blocks their signals, because
 * the handlers would otherwise overwrite m_crop and write to the item.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/CropSettingsWidget.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"
#include "ui_CropSettingsWidget.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <QEvent>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace Velmora {

using Proc::SettingsEffectCrop;

namespace {

const QRectF kDefaultRect(0.25, 0.25, 0.5, 0.5);

bool FuzzyEqual(double a, double b)
{
    // The tolerance is relative to the smaller value, so zero equals nothing but exact zero: an
    // edge at 0 and one at 1e-15 count as different.
    return std::abs(a - b) * 1000000000000.0 <= std::min(std::abs(a), std::abs(b));
}

bool SameRect(const QRectF& a, const QRectF& b)
{
    return FuzzyEqual(a.x(), b.x()) && FuzzyEqual(a.y(), b.y()) && FuzzyEqual(a.width(), b.width())
        && FuzzyEqual(a.height(), b.height());
}

// Whole pixels of a fraction of `size`; fractions made from whole pixels come back as those
// pixels despite rounding noise.
int Pixels(int size, double fraction)
{
    return int(std::trunc(size * fraction + 1e-6));
}

// The even size nearest to `v`, at least 2.
int EvenNearest(double v)
{
    return std::max(2, 2 * int(std::lround(v / 2)));
}

// A kept size locked to a ratio: the typed side `lead` (even, within `leadMax`) and the other
// side `lead * ratio` (even, within `otherMax`). Exact where even sizes allow it, otherwise
// the nearest even size; when the other side does not fit, it sets the lead instead.
std::pair<int, int> LockedSize(int lead, double ratio, int leadMax, int otherMax)
{
    // Clearing the lowest bit rounds down to even, so the lead never grows past leadMax. Example:
    // a width of 320 at 9:16 on a 640x480 picture has ratio 1.78 and asks for a height of 568.
    // That exceeds 480, so the height becomes 480 and the width is derived back from it as 270.
    int a = std::max(2, std::min(lead, leadMax) & ~1);
    int b = EvenNearest(a * ratio);
    if (b > otherMax) {
        b = std::max(2, otherMax & ~1);
        a = std::min(std::max(2, leadMax & ~1), EvenNearest(b / ratio));
    }
    return {a, b};
}

// Item data of the aspect choices; anything else is the source's own ratio.
constexpr int kOriginal = 5;
// Width divided by height, indexed by the item data of the combo entries. kOriginal lies just past
// the end, so it can never pick an entry here.
const double kRatios[] = {16.0 / 9.0, 4.0 / 3.0, 1.5, 1.0, 0.5625};

} // namespace

CropSettingsWidget::CropSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui::CropSettingsWidget>())
    , m_crop(kDefaultRect)
    , m_written(kDefaultRect)
{
    // The form is filled before the signals are connected, so its initial values do not run the
    // handlers.
    m_ui->setupUi(this);
    m_classIds = {SettingsEffectCrop::CLASS_ID};
    connect(m_ui->widthSpinner, qOverload<int>(&QSpinBox::valueChanged), this,
            &CropSettingsWidget::OnWidthSpinnerChanged);
    connect(m_ui->heightSpinner, qOverload<int>(&QSpinBox::valueChanged), this,
            &CropSettingsWidget::OnHeightSpinnerChanged);
    connect(m_ui->aspectRatioCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CropSettingsWidget::OnAspectModeChanged);
    connect(m_ui->keepAspectRatio, &QCheckBox::stateChanged, this, &CropSettingsWidget::OnKeepAspectChanged);
    // A finished entry shows the even size that is written.
    for (QSpinBox* box : {m_ui->widthSpinner, m_ui->heightSpinner})
        connect(box, &QSpinBox::editingFinished, this, [box] { box->setValue(box->value() & ~1); });
    RefillAspectComboBox();
}

CropSettingsWidget::~CropSettingsWidget() = default;

SettingsEffectCrop CropSettingsWidget::PixelCrop(const QRectF& fractions, int width, int height,
                                                 int sourceWidth, int sourceHeight)
{
    // The size is settled first because the position limits depend on it. With a 640 wide source,
    // a width of 320 and a left edge at 0.75, x would be 480 and is pulled back to 320 so that the
    // area ends at the picture's edge. The inner maximums keep each clamp range valid even for a
    // source smaller than two pixels.
    const int w = std::clamp(width, 2, std::max(2, sourceWidth)) & ~1;
    const int h = std::clamp(height, 2, std::max(2, sourceHeight)) & ~1;
    const int x = std::clamp(Pixels(sourceWidth, fractions.x()), 0, std::max(0, sourceWidth - w));
    const int y = std::clamp(Pixels(sourceHeight, fractions.y()), 0, std::max(0, sourceHeight - h));
    return SettingsEffectCrop(uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h));
}

void CropSettingsWidget::RefillAspectComboBox()
{
    // Clearing the list and adding the first entry both change the current index, which would
    // otherwise run OnAspectModeChanged and resize the crop. Afterwards the first entry is
    // selected, so a caller that wants to keep the choice must restore it.
    const QSignalBlocker block(m_ui->aspectRatioCombo);
    m_ui->aspectRatioCombo->clear();
    m_ui->aspectRatioCombo->addItem(tr("Original"), kOriginal);
    m_ui->aspectRatioCombo->addItem(tr("16:9"), 0);
    m_ui->aspectRatioCombo->addItem(tr("4:3"), 1);
    m_ui->aspectRatioCombo->addItem(tr("3:2"), 2);
    m_ui->aspectRatioCombo->addItem(tr("1:1"), 3);
    m_ui->aspectRatioCombo->addItem(tr("9:16"), 4);
}

void CropSettingsWidget::UpdateAspectRatio()
{
    // Relies on the item data, not on the position in the list, since the original ratio is listed
    // first but carries the highest number.
    const unsigned choice = m_ui->aspectRatioCombo->currentData().toUInt();
    if (choice < 5) {
        m_aspectRatio = kRatios[choice];
        return;
    }
    // The height cannot be zero here: it starts at 480 and SetEditorActive accepts only positive
    // sizes.
    m_aspectRatio = double(m_sourceWidth) / m_sourceHeight;
}

void CropSettingsWidget::OnWidthSpinnerChanged()
{
    // Width leads and height follows. The ratio is width over height, hence its inverse here; the
    // height handler uses it directly.
    if (m_ui->keepAspectRatio->isChecked()) {
        const auto [width, height] =
            LockedSize(m_ui->widthSpinner->value(), 1.0 / m_aspectRatio, m_sourceWidth, m_sourceHeight);
        const QSignalBlocker blockWidth(m_ui->widthSpinner);
        const QSignalBlocker blockHeight(m_ui->heightSpinner);
        // Compared with the even part of the typed value, so an odd number is left alone while the
        // user is still typing. At 16:9, typing 321 keeps 321 in the field and gives a height of
        // 180, computed from 320.
        if (width < (m_ui->widthSpinner->value() & ~1)) // the other side did not fit
            m_ui->widthSpinner->setValue(width);
        m_ui->heightSpinner->setValue(height);
    }
    OnSizeTyped();
}

void CropSettingsWidget::OnHeightSpinnerChanged()
{
    if (m_ui->keepAspectRatio->isChecked()) {
        const auto [height, width] =
            LockedSize(m_ui->heightSpinner->value(), m_aspectRatio, m_sourceHeight, m_sourceWidth);
        // Both fields are silenced because setting one would start its own handler, which would
        // then recompute the side the user just typed.
        const QSignalBlocker blockWidth(m_ui->widthSpinner);
        const QSignalBlocker blockHeight(m_ui->heightSpinner);
        if (height < (m_ui->heightSpinner->value() & ~1)) // the other side did not fit
            m_ui->heightSpinner->setValue(height);
        m_ui->widthSpinner->setValue(width);
    }
    OnSizeTyped();
}

void CropSettingsWidget::OnSizeTyped()
{
    // The crop must take the new size first, since the overlay, the item and the reset state are
    // all derived from it.
    KeepSizeFromFields();
    ResendEffectSettings();
    emit ItemChanged();
    EmitResetState();
}

// Changing the width or height leaves the top-left corner in place, so the position is clamped
// afterwards against the new size. Example: with the left edge at 0.5 on a 640 wide source, a
// typed width of 480 gives 0.75 and the left edge moves to 0.25.
void CropSettingsWidget::KeepSizeFromFields()
{
    // The frame shows what is written: even sizes.
    m_crop.setWidth(double(std::max(2, m_ui->widthSpinner->value() & ~1)) / m_sourceWidth);
    m_crop.setHeight(double(std::max(2, m_ui->heightSpinner->value() & ~1)) / m_sourceHeight);
    // A larger area moves back inside the picture rather than hanging over its edge.
    m_crop.moveLeft(std::clamp(m_crop.x(), 0.0, std::max(0.0, 1.0 - m_crop.width())));
    m_crop.moveTop(std::clamp(m_crop.y(), 0.0, std::max(0.0, 1.0 - m_crop.height())));
}

void CropSettingsWidget::EmitResetState()
{
    emit ChangeResetState(!SameRect(m_crop, kDefaultRect));
}

void CropSettingsWidget::OnAspectModeChanged()
{
    // The new ratio has to be in place before the width handler runs, because that handler derives
    // the height from it.
    UpdateAspectRatio();
    OnWidthSpinnerChanged();
}

void CropSettingsWidget::OnKeepAspectChanged(int state)
{
    const bool keep = state == Qt::Checked;
    m_ui->aspectRatioCombo->setEnabled(keep);
    if (keep) {
        UpdateAspectRatio();
        OnWidthSpinnerChanged();
    } else {
        // Releasing the lock changes no size, but the overlay still has to learn that the frame
        // may now be shaped freely. The item is written only if the frame differs from the last
        // one stored.
        ResendEffectSettings();
    }
}

void CropSettingsWidget::ResendEffectSettings()
{
    if (!IsEditorActive())
        return;
    UpdateEffectInController();
    if (!SameRect(m_crop, m_written))
        ApplyEffectLocal();
}

void CropSettingsWidget::UpdateEffectInController()
{
    // Refreshed even when there is no handler, so m_aspectRatio follows the current choice and
    // source size either way.
    UpdateAspectRatio();
    if (!m_handler)
        return;
    CropFrameSettings frame(m_crop.x(), m_crop.y(), m_crop.width(), m_crop.height());
    frame.keepAspectRatio = m_ui->keepAspectRatio->isChecked();
    frame.aspectRatio = m_aspectRatio;
    m_handler->OnFrameChanged(GUI_EFFECT_CROP, frame);
}

void CropSettingsWidget::ApplyEffectLocal()
{
    if (!m_currentItem)
        return;
    // Recorded only when there is an item to write to; without one, the frame still counts as
    // unwritten.
    m_written = m_crop;
    // The size comes from the fields in whole pixels, not from the fractions, so it does not pick
    // up their rounding noise. Only the position is converted back from fractions.
    ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Video,
                     std::make_shared<SettingsEffectCrop>(PixelCrop(m_crop, m_ui->widthSpinner->value(),
                                                                    m_ui->heightSpinner->value(),
                                                                    m_sourceWidth, m_sourceHeight)),
                     {});
}

void CropSettingsWidget::SettingsChanged(const SelectionFrameSettings& frame)
{
    const QRectF moved(frame.x, frame.y, frame.width, frame.height);
    // Dropping a frame equal to the held one means that a frame echoed back by the overlay does
    // not start another round of updates. Empty and inverted frames are ignored too.
    if (SameRect(moved, m_crop) || frame.width <= 0 || frame.height <= 0)
        return;
    // The frame on the player keeps its own proportions; the fields only show its size (and
    // clamp it to their range), so their steps are not run for it.
    {
        int width = Pixels(m_sourceWidth, moved.width());
        int height = Pixels(m_sourceHeight, moved.height());
        if (m_ui->keepAspectRatio->isChecked())
            std::tie(width, height) = LockedSize(width, 1.0 / m_aspectRatio, m_sourceWidth, m_sourceHeight);
        const QSignalBlocker blockWidth(m_ui->widthSpinner);
        const QSignalBlocker blockHeight(m_ui->heightSpinner);
        m_ui->widthSpinner->setValue(width);
        m_ui->heightSpinner->setValue(height);
    }
    // The dragged frame supplies the position, then KeepSizeFromFields replaces its size with the
    // even one from the fields. On a 640 wide source a dragged width of 0.5012 becomes 320 pixels
    // and is stored as 0.5. The overlay is then sent this corrected frame.
    m_crop = moved;
    KeepSizeFromFields();
    UpdateEffectInController();
    ApplyEffectLocal();
    emit ItemChanged();
    EmitResetState();
}

void CropSettingsWidget::OnActiveItemChanged(unsigned int uid)
{
    AbstractItemEditor::OnActiveItemChanged(uid);
    // Keeps the previous item's crop from showing up on an item that has none of its own. With
    // both rectangles equal, nothing counts as waiting to be written.
    m_crop = kDefaultRect;
    m_written = kDefaultRect;
}

void CropSettingsWidget::ShowOriginalSize()
{
    m_ui->originalSizeLabel->setText(tr("Original size: %1x%2").arg(m_sourceWidth).arg(m_sourceHeight));
}

void CropSettingsWidget::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    // Cleared before the early returns, so an item without usable video does not inherit the flag.
    m_cropPresent = false;
    if (!m_currentItem)
        return;
    const ModelStreamInfoList video = m_currentItem->GetVideoStreamsInfo();
    // The last video stream supplies the source size. The size must be positive because it is used
    // as a divisor below and in UpdateAspectRatio.
    if (video.empty() || video.back().width <= 0 || video.back().height <= 0)
        return;
    m_sourceWidth = video.back().width;
    m_sourceHeight = video.back().height;
    if (auto crop = std::dynamic_pointer_cast<SettingsEffectCrop>(
            ItemEffects::Find(*m_currentItem, SettingsEffectCrop::CLASS_ID, {}))) {
        // Stored pixels become fractions: x 160 and width 320 on a 640 wide source give 0.25 and
        // 0.5.
        m_crop = QRectF(double(crop->x) / m_sourceWidth, double(crop->y) / m_sourceHeight,
                        double(crop->width) / m_sourceWidth, double(crop->height) / m_sourceHeight);
        // A crop just read from the item is already stored there, so opening the editor does not
        // cause a write.
        m_written = m_crop;
        m_cropPresent = crop->width > 0 && crop->height > 0;
    }
    {
        const QSignalBlocker blockWidth(m_ui->widthSpinner);
        const QSignalBlocker blockHeight(m_ui->heightSpinner);
        // The range is set before the value, because a spin box clamps to its current range: with
        // an old maximum of 640, a width of 1280 would be cut to 640. Lowering the maximum can
        // also change the value, which is why the signals are already blocked.
        m_ui->widthSpinner->setMaximum(m_sourceWidth);
        m_ui->heightSpinner->setMaximum(m_sourceHeight);
        m_ui->widthSpinner->setValue(Pixels(m_sourceWidth, m_crop.width()));
        m_ui->heightSpinner->setValue(Pixels(m_sourceHeight, m_crop.height()));
        ShowOriginalSize();
    }
    UpdateAspectRatio();
    // The overlay shows this item's frame from the start, whether it was made before or after
    // the page's overlay.
    UpdateEffectInController();
    if (m_cropPresent)
        emit ItemChanged();
    emit ChangeAppliedState(m_cropPresent);
    emit ChangeResetState(m_cropPresent);
}

void CropSettingsWidget::ResetToDefaults()
{
    m_crop = kDefaultRect;
    m_written = kDefaultRect;
    // Ticking the box would otherwise run OnKeepAspectChanged and could write a crop during the
    // reset. As that handler is silenced, the combo is enabled by hand below.
    const QSignalBlocker blockBox(m_ui->keepAspectRatio);
    const QSignalBlocker blockCombo(m_ui->aspectRatioCombo);
    m_ui->keepAspectRatio->setChecked(true);
    m_ui->aspectRatioCombo->setEnabled(true);
}

void CropSettingsWidget::ResetEffects(const std::string&)
{
    // The given tag is ignored, since the crop is kept under the empty one. The defaults are
    // restored before the overlay is updated, so it receives the default frame.
    AbstractItemEditor::ResetEffects({});
    ResetToDefaults();
    UpdateEffectInController();
}

void CropSettingsWidget::ApplyEffect()
{
    AbstractItemEditor::ApplyEffect();
    ApplyEffectLocal();
}

bool CropSettingsWidget::HasDefaultSettings()
{
    // Compares against the last written frame, not against kDefaultRect, so true means there is no
    // unwritten change.
    return SameRect(m_crop, m_written);
}

void CropSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Refilling the list loses the selection, so its index is saved first. The entries come
        // back in the same order, and restoring the index silently keeps a language change from
        // altering the crop.
        const int index = m_ui->aspectRatioCombo->currentIndex();
        m_ui->retranslateUi(this);
        RefillAspectComboBox();
        const QSignalBlocker block(m_ui->aspectRatioCombo);
        m_ui->aspectRatioCombo->setCurrentIndex(index);
        if (IsEditorActive())
            ShowOriginalSize();
    }
    AbstractItemEditor::changeEvent(event);
}

} // namespace Velmora
