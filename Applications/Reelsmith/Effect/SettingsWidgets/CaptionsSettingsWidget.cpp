/*
 * Turns a typed caption and its style into two results: a property tree for the overlay handler
 * and a rendered watermark on the current item. A control change starts a short timer; when it
 * fires, the state is sent to the handler and a picture is requested from the worker, and the
 * finished picture is stored together with the style it was made from. The generator holds the
 * working style and frame, while the request remembers what the latest picture is for. Activation
 * and reset drop pending work before they refill the controls, and applying flushes it and renders
 * in place.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/CaptionsSettingsWidget.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/Overlay/EffectPresenters.h"
#include "Applications/Reelsmith/Effect/Overlay/LatestPictureMaker.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"
#include "ui_CaptionsSettingsWidget.h"

#include "LoomToolbox/AlertBox.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/WatermarkMixer.h"

#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>

#include <cmath>

namespace Velmora {

using Proc::CaptionsSettings;
using Proc::SettingsWatermarkMixer;

namespace {
// An invalid colour gives an empty transparent icon.
QIcon Swatch(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color.isValid() ? color : QColor(Qt::transparent));
    return QIcon(pixmap);
}

QColor WithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// The changes of one displayed frame go out together.
constexpr int kFrameMs = 16;

// Runs on a worker: the picture written into the private folder and read back; null on failure.
QImage MadeCaptionPicture(const CaptionsGenerator& generator, const QString& path,
                          const std::shared_ptr<QTemporaryDir>& folder)
{
    // A null picture is the failure signal here, which the receiver turns into an alert.
    if (!folder || !folder->isValid())
        return QImage();
    QFile::remove(path); // a leftover name; a link there is removed, not followed
    QImage picture;
    if (generator.GenerateImage(path))
        picture = QImage(path, "PNG");
    // The image has been read into memory by now, so the file can go, whether or not rendering
    // succeeded.
    QFile::remove(path);
    return picture;
}
} // namespace

CaptionsSettingsWidget::CaptionsSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui::CaptionsSettingsWidget>())
    , m_tempFolder(QDir::tempPath())
    , m_pictureMaker(std::make_unique<Gui::LatestPictureMaker>([this](const QImage& picture) {
        // A newer picture is on its way: this one would only be replaced.
        if (!m_pictureMaker->IsBusy())
            PictureMade(picture);
    }))
{
    m_ui->setupUi(this);
    // One shot per burst of changes: the first change starts it and the timeout sends whatever the
    // controls hold by then.
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(kFrameMs);
    connect(&m_updateTimer, &QTimer::timeout, this, &CaptionsSettingsWidget::UpdateEffectInController);
    m_classIds = {SettingsWatermarkMixer::CLASS_ID};
    // Falls back from the font icon to a bold-text icon; a theme with neither gets a text label
    // below.
    m_ui->selectFont->setIcon(
        QIcon::fromTheme("preferences-desktop-font", QIcon::fromTheme("format-text-bold")));
    if (m_ui->selectFont->icon().isNull())
        m_ui->selectFont->setText(tr("Font"));
    m_ui->transparencySlider->setFocusPolicy(Qt::StrongFocus);
    connect(m_ui->textColorPicker, &QToolButton::clicked, this, [this] { PickColor(true); });
    connect(m_ui->outlineColorPicker, &QToolButton::clicked, this, [this] { PickColor(false); });
    connect(m_ui->selectFont, &QToolButton::clicked, this, &CaptionsSettingsWidget::SelectFontClicked);
    connect(m_ui->captionsTextEdit, &QPlainTextEdit::textChanged, this,
            &CaptionsSettingsWidget::UpdateOnChangedControls);
    // Two scales: the slider 0..255, the counter in percent; each follows the other silently.
    connect(m_ui->transparencySlider, &QSlider::valueChanged, this, [this](int v) {
        {
            // Integer division rounds down: slider 255 shows 100, 128 shows 50 and 127 shows 49.
            const QSignalBlocker block(m_ui->transparencyCounter);
            m_ui->transparencyCounter->setValue(v * 100 / 255);
        }
        UpdateOnChangedControls();
    });
    connect(m_ui->transparencyCounter, qOverload<int>(&QSpinBox::valueChanged), this, [this](int c) {
        {
            // The block keeps the typed number. Counter 50 sets the slider to 127, which would
            // otherwise answer by setting the counter to 49.
            const QSignalBlocker block(m_ui->transparencySlider);
            m_ui->transparencySlider->setValue(int(std::trunc(c * 255.0 / 100)));
        }
        UpdateOnChangedControls();
    });
    ShowColors();
    UpdateControls();
}

CaptionsSettingsWidget::~CaptionsSettingsWidget() = default;

std::string CaptionsSettingsWidget::GetEffectTag() const
{
    return GUI_EFFECT_CAPTIONS;
}

// Only forgets the old private folder; the next request for a path makes a new one under the new
// location. A job still holding the old folder can finish in it.
void CaptionsSettingsWidget::SetTemporaryFolder(const QString& folder)
{
    m_tempFolder = folder;
    m_pictureFolder.reset();
}

QString CaptionsSettingsWidget::PictureFolder() const
{
    // Made once, only we may enter it (0700), with a name nobody can guess in advance.
    if (!m_pictureFolder || !m_pictureFolder->isValid()) {
        // QTemporaryDir does not create missing parents, so the base folder must exist first.
        QDir().mkpath(m_tempFolder);
        m_pictureFolder =
            std::make_shared<QTemporaryDir>(QDir(m_tempFolder).filePath("reelsmith-captions-XXXXXX"));
    }
    return m_pictureFolder->isValid() ? m_pictureFolder->path() : QString();
}

// Asking for the path also creates the private folder if there is none yet. An empty string means
// it could not be made.
QString CaptionsSettingsWidget::CaptionPicturePath() const
{
    const unsigned uid = m_currentItem ? m_currentItem->GetUid() : GetActiveUid();
    const QString folder = PictureFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString("caption-%1.png").arg(uid));
}

// Covers both stages: changes still gathered by the timer and a picture still with the worker.
bool CaptionsSettingsWidget::IsUpToDate() const
{
    return !m_updateTimer.isActive() && !m_pictureMaker->IsBusy();
}

void CaptionsSettingsWidget::DropPendingWork()
{
    m_updateTimer.stop();
    m_pictureMaker->Cancel();
}

// The text alone decides; a changed font, colour or frame without text still counts as default.
bool CaptionsSettingsWidget::HasDefaultSettings()
{
    return m_ui->captionsTextEdit->toPlainText().isEmpty();
}

void CaptionsSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    AbstractItemEditor::changeEvent(event);
}

void CaptionsSettingsWidget::Alert(const QString& text)
{
    Util::AlertBox::Exec(Util::AlertBox::Error, tr("Captions"), text, QMessageBox::Ok, this);
}

void CaptionsSettingsWidget::ShowColors()
{
    m_ui->textColorPicker->setIcon(Swatch(m_generator.style.fill));
    m_ui->outlineColorPicker->setIcon(Swatch(m_generator.style.outline));
}

// Style controls are usable only while there is text to style.
void CaptionsSettingsWidget::UpdateControls()
{
    const bool text = !m_ui->captionsTextEdit->toPlainText().isEmpty();
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->textColorPicker), static_cast<QWidget*>(m_ui->outlineColorPicker),
          static_cast<QWidget*>(m_ui->transparencySlider), static_cast<QWidget*>(m_ui->transparencyCounter),
          static_cast<QWidget*>(m_ui->selectFont)})
        w->setEnabled(text);
}

// One dialog serves both colours. The reference only supplies the starting colour; the accepted
// one goes through the same slots that outside callers use, so swatches and the pending update
// follow. Cancelling changes nothing.
void CaptionsSettingsWidget::PickColor(bool fill)
{
    QColor& target = fill ? m_generator.style.fill : m_generator.style.outline;
    QColorDialog dialog(target, this);
    dialog.setWindowTitle(fill ? tr("Fill color") : tr("Outline color"));
    if (Util::ExecDialog(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
        return;
    const QColor color = dialog.selectedColor();
    fill ? TextColorSelected(color) : OutlineColorSelected(color);
}

void CaptionsSettingsWidget::TextColorSelected(const QColor& color)
{
    m_generator.style.fill = color;
    ShowColors();
    UpdateOnChangedControls();
}

void CaptionsSettingsWidget::OutlineColorSelected(const QColor& color)
{
    m_generator.style.outline = color;
    ShowColors();
    UpdateOnChangedControls();
}

void CaptionsSettingsWidget::SelectFontClicked()
{
    QFontDialog dialog(m_generator.style.font, this);
    dialog.setWindowTitle(tr("Font"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (Util::ExecDialog(dialog) == QDialog::Accepted)
        FontSelected(dialog.selectedFont());
}

void CaptionsSettingsWidget::FontSelected(const QFont& font)
{
    m_generator.style.font = font;
    UpdateOnChangedControls();
}

// A running timer is not restarted, so steady typing still produces an update about every 16 ms
// instead of waiting for a pause.
void CaptionsSettingsWidget::UpdateOnChangedControls()
{
    UpdateControls();
    if (!m_updateTimer.isActive())
        m_updateTimer.start();
    emit ChangeResetState(!m_ui->captionsTextEdit->toPlainText().isEmpty());
}

// Copies the text from the editor into the generator, then serves the overlay first and the item
// second. Rendering relies on that copy, so changed text reaches the picture only through here.
void CaptionsSettingsWidget::UpdateEffectInController()
{
    // Direct callers may arrive while a tick is pending, which would send the same state a second
    // time.
    m_updateTimer.stop();
    m_settingsPresent = true;
    m_generator.style.text = m_ui->captionsTextEdit->toPlainText();
    // Transparency is the inverse of alpha: 0 sends alpha 255, and 51 sends 204. Both colours get
    // the same alpha, while the generator's own colours stay untouched.
    const int transparency = m_ui->transparencySlider->value();
    if (m_handler) {
        Core::Property tree = OverlayTree(GUI_EFFECT_CAPTIONS);
        tree.SetChildT<std::string>(GUI_EFFECT_CAPTIONS_TEXT, m_generator.style.text.toStdString());
        tree.SetChildT<std::string>(GUI_EFFECT_CAPTIONS_FONT,
                                    Util::SerializeToString(m_generator.style.font));
        tree.SetChildT<std::string>(
            GUI_EFFECT_CAPTIONS_FILL_COLOR,
            Util::SerializeToString(WithAlpha(m_generator.style.fill, 255 - transparency)));
        tree.SetChildT<std::string>(
            GUI_EFFECT_CAPTIONS_OUTLINE_COLOR,
            Util::SerializeToString(WithAlpha(m_generator.style.outline, 255 - transparency)));
        tree.SetChildT<long long>(GUI_EFFECT_CAPTIONS_TRANSPARENCY, transparency);
        // The frame is in fractions of the picture, not in pixels.
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_X, m_generator.frame.x());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_Y, m_generator.frame.y());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_WIDTH, m_generator.frame.width());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_HEIGHT, m_generator.frame.height());
        // A handler that throws costs only the overlay update; the item is still brought up to
        // date below.
        try {
            m_handler->OnEffectParameterChanged(GUI_EFFECT_CAPTIONS, tree);
        } catch (const std::exception& e) {
            Alert(tr("The captions cannot be shown: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    ApplyEffectLocal();
}

// Renders from the generator as it stands and does not read the text box. Empty text removes the
// caption from the item; an unknown output size leaves the item as it is.
void CaptionsSettingsWidget::ApplyEffectLocal(bool now)
{
    if (!m_currentItem)
        return;
    if (m_generator.style.text.isEmpty()) {
        // A picture still being made would otherwise bring back the caption that is removed here.
        m_pictureMaker->Cancel();
        ItemEffects::Remove(*m_currentItem, m_classIds, GUI_EFFECT_CAPTIONS);
        emit ItemChanged();
        return;
    }
    const Media::VideoSourceSize size = ItemJob::OutputPictureSize(*m_currentItem);
    if (size.width <= 0 || size.height <= 0)
        return;
    // Comes before the pixel frame is taken and before the job copies the generator, so both use
    // the current output size.
    m_generator.SetResolution(QSize(size.width, size.height));
    // Kept as a snapshot because the controls may move on while the worker runs. The item is held
    // weakly, so a pending picture does not keep it alive.
    m_request = PictureRequest{m_currentItem, m_generator.PixelFrame(), QSize(size.width, size.height),
                               m_ui->transparencySlider->value(), m_generator.style};
    // Must come before the lambda: this call may create the private folder, and the lambda copies
    // the pointer to it.
    const QString path = CaptionPicturePath();
    // Everything is captured by value, so the worker never reads the widget or a generator that is
    // being edited.
    auto job = [generator = m_generator, path, folder = m_pictureFolder] {
        return MadeCaptionPicture(generator, path, folder);
    };
    if (now) {
        // Drops queued work first, so that an older picture does not land on top of the one made
        // here.
        m_pictureMaker->Cancel();
        PictureMade(job());
    } else {
        m_pictureMaker->Request(std::move(job));
    }
}

void CaptionsSettingsWidget::PictureMade(const QImage& picture)
{
    // The item may have been deleted or another one selected since the request; the picture is
    // then dropped without an alert.
    const std::shared_ptr<DataItem> item = m_request.item.lock();
    if (!item || item != m_currentItem)
        return;
    if (picture.isNull()) {
        Alert(tr("The caption picture could not be made in %1.").arg(QDir::toNativeSeparators(m_tempFolder)));
        return;
    }
    const QRect& pixels = m_request.pixels;
    auto mixer = std::make_shared<SettingsWatermarkMixer>();
    // The caption's own size goes in together with the output size it was measured against;
    // activation needs these dimensions to restore the frame.
    mixer->SetImage(
        picture,
        Conf::FrameInfo{pixels.width(), pixels.height(), m_request.size.width(), m_request.size.height()});
    mixer->SetOpacity(255 - m_request.transparency);
    mixer->SetPosition(pixels.x(), pixels.y());
    mixer->enabled = true;
    // The text and style travel with the picture, because activation cannot recover editable text
    // from pixels.
    auto captions = std::make_shared<CaptionsSettings>();
    captions->fillColor = m_request.style.fill;
    captions->outlineColor = m_request.style.outline;
    captions->font = m_request.style.font;
    captions->text = m_request.style.text.toStdString();
    captions->transparency = m_request.transparency;
    mixer->SetWatermarkSettings(captions);
    ItemEffects::Set(*item, ItemEffects::Stream::Video, mixer, GUI_EFFECT_CAPTIONS);
    emit ItemChanged();
}

// Takes a new frame from the player's selection. Only the item is updated: the handler is not
// called back with the frame, and the timer is bypassed.
void CaptionsSettingsWidget::SettingsChanged(const SelectionFrameSettings& frame)
{
    m_generator.frame = QRectF(frame.x, frame.y, frame.width, frame.height);
    ApplyEffectLocal();
    emit ChangeResetState(!m_ui->captionsTextEdit->toPlainText().isEmpty());
}

// An item whose caption was neither loaded nor edited has nothing to resend, so the overlay is
// left alone.
void CaptionsSettingsWidget::ResendEffectSettings()
{
    if (IsEditorActive() && m_settingsPresent)
        UpdateEffectInController();
}

void CaptionsSettingsWidget::ResetToDefaults()
{
    const Converter::ChildSignalBlocker block(this);
    // Pending work was based on the old text and would put it back after the reset.
    DropPendingWork();
    // Resets the frame as well as font, colours and text.
    m_generator = CaptionsGenerator();
    m_ui->captionsTextEdit->clear();
    m_ui->transparencySlider->setValue(0);
    m_ui->transparencyCounter->setValue(0);
    ShowColors();
    UpdateControls();
}

void CaptionsSettingsWidget::SetEditorActive()
{
    // Every control starts from its default, then shows what this item holds, frame included.
    AbstractItemEditor::SetEditorActive();
    // A tick or picture left from before the switch must not act on the newly opened item.
    DropPendingWork();
    m_settingsPresent = false;
    bool found = false;
    if (m_currentItem) {
        // Both casts must succeed: a mixer under the captions tag without caption settings holds
        // no text to edit and counts as not found.
        auto mixer = std::dynamic_pointer_cast<SettingsWatermarkMixer>(
            ItemEffects::Find(*m_currentItem, SettingsWatermarkMixer::CLASS_ID, GUI_EFFECT_CAPTIONS));
        auto captions =
            mixer ? std::dynamic_pointer_cast<CaptionsSettings>(mixer->GetWatermarkSettings()) : nullptr;
        const Media::VideoSourceSize size = ItemJob::OutputPictureSize(*m_currentItem);
        if (captions && size.width > 0 && size.height > 0) {
            const Converter::ChildSignalBlocker block(this);
            m_generator.style.font = captions->font;
            m_generator.style.fill = captions->fillColor;
            m_generator.style.outline = captions->outlineColor;
            m_generator.style.text = QString::fromStdString(captions->text);
            // Turns stored pixels back into fractions: x 192 in a picture 1920 wide gives 0.1.
            // This is why a positive size is required above.
            const double w = size.width, h = size.height;
            m_generator.frame = QRectF(mixer->x / w, mixer->y / h, mixer->GetFrameInfo().width / w,
                                       mixer->GetFrameInfo().height / h);
            m_ui->captionsTextEdit->setPlainText(m_generator.style.text);
            m_ui->transparencySlider->setValue(captions->transparency);
            // Set by hand since the slider's signal is blocked; a transparency of 51 shows as 20
            // percent.
            m_ui->transparencyCounter->setValue(captions->transparency * 100 / 255);
            m_settingsPresent = true;
            found = true;
        }
    }
    ShowColors();
    UpdateControls();
    if (found)
        emit ItemChanged();
    // The overlay shows this item's own watermark (or none) from the start.
    if (found && m_handler)
        UpdateEffectInController();
    emit ChangeAppliedState(found);
    emit ChangeResetState(found);
}

// The tag passed in is ignored, as this editor owns just the captions tag.
void CaptionsSettingsWidget::ResetEffects(const std::string&)
{
    AbstractItemEditor::ResetEffects(GUI_EFFECT_CAPTIONS);
    ResetToDefaults();
    // The text is empty by now, so this clears the overlay and makes sure the item's watermark is
    // gone.
    if (IsEditorActive())
        UpdateEffectInController();
}

void CaptionsSettingsWidget::ApplyEffect()
{
    // What is still pending is made now: Apply takes what the user sees.
    if (!IsUpToDate()) {
        // Flushing first brings the latest text into the generator and the overlay. It may also
        // queue a worker picture, which the immediate render below cancels and replaces.
        m_updateTimer.stop();
        UpdateEffectInController();
    }
    // Runs on the calling thread, so the watermark is on the item before the base class applies
    // it. It renders again even when nothing was pending.
    ApplyEffectLocal(true);
    AbstractItemEditor::ApplyEffect();
}

} // namespace Velmora
