/*
 * Keeps one picture, its path and its frame, and sends them two ways: to the overlay through
 * m_handler as a property tree, and to the item as a SettingsWatermarkMixer. A change in the
 * editor goes through UpdateEffectInController, which does both; a move of the frame in the
 * overlay comes back through SettingsChanged, which writes only the item. m_frame holds fractions
 * of the picture, and an empty frame means the overlay has not placed the picture yet.
 * SetEditorActive resets everything and then turns the item's stored mixer back into these values.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkSettingsWidget.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/Overlay/EffectPresenters.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"
#include "ui_WatermarkSettingsWidget.h"

#include "LoomToolbox/AlertBox.h"
#include "MediaEngine/InputFile.h"
#include "MediaEngine/MediaError.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/WatermarkMixer.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace Velmora {

using Proc::ImageWatermarkSettings;
using Proc::SettingsWatermarkMixer;

namespace {
// Key of the folder last browsed; BrowseClicked stores the directory, not the picture itself.
const char kLastWatermarkPath[] = "lastWatermarkPath";

// The picture in the file at `path`, read through a descriptor opened without blocking (a file
// being chosen: nothing was taken of it yet), so that a FIFO or a device there holds nothing;
// null for anything else than a picture file.
QImage ReadPicture(const QString& path)
{
    // 256 MiB. The limit also keeps the size within the int that the byte array is created with.
    constexpr int64_t kMaxBytes = int64_t(256) << 20;
    try {
        const Media::InputFilePtr file =
            Media::InputFile::OpenUnchecked(QFile::encodeName(path).toStdString());
        const int64_t size = file->Identity().size;
        if (size <= 0 || size > kMaxBytes)
            return {};
        QByteArray bytes(int(size), Qt::Uninitialized);
        // A file that became shorter after its size was taken gives fewer bytes and is refused, so
        // the uninitialised rest of the buffer is never decoded.
        if (file->ReadAt(bytes.data(), size_t(size), 0) != size)
            return {};
        return QImage::fromData(bytes);
    } catch (const Media::MediaError&) {
        return {};
    }
}

// Slider percent to the overlay's 0..255 transparency.
int Transparency255(int percent)
{
    // Whole-number division rounds down: 50 gives 127 and 100 gives 255.
    return percent * 255 / 100;
}
} // namespace

WatermarkSettingsWidget::WatermarkSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui::WatermarkSettingsWidget>())
{
    m_ui->setupUi(this);
    m_classIds = {SettingsWatermarkMixer::CLASS_ID};
    m_ui->browse->setIcon(QIcon::fromTheme("document-open"));
    connect(m_ui->browse, &QToolButton::clicked, this, &WatermarkSettingsWidget::BrowseClicked);
    // Either control moves the other, and both end in OnUserChange, so the code below may read the
    // slider alone.
    Converter::LinkSliderAndSpinBox(m_ui->transparencySlider, m_ui->transparencyCounter, this,
                                    [this] { OnUserChange(); });
    connect(m_ui->keepAspectRatioCheckbox, &QCheckBox::toggled, this, &WatermarkSettingsWidget::OnUserChange);
    m_ui->transparencySlider->setFocusPolicy(Qt::StrongFocus);
}

WatermarkSettingsWidget::~WatermarkSettingsWidget() = default;

std::string WatermarkSettingsWidget::GetEffectTag() const
{
    return GUI_EFFECT_WATERMARK;
}

void WatermarkSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        UpdateUiState();
    }
    AbstractItemEditor::changeEvent(event);
}

void WatermarkSettingsWidget::Alert(const QString& text)
{
    Util::AlertBox::Exec(Util::AlertBox::Error, tr("Invalid watermark image"), text, QMessageBox::Ok, this);
}

// The controls describe a picture, so they stay disabled until one is loaded.
void WatermarkSettingsWidget::UpdateUiState()
{
    const bool loaded = !m_image.isNull();
    m_ui->keepAspectRatioCheckbox->setEnabled(loaded);
    m_ui->transparencySlider->setEnabled(loaded);
    m_ui->transparencyCounter->setEnabled(loaded);
}

void WatermarkSettingsWidget::BrowseClicked()
{
    QSettings settings;
    QString folder = settings.value(kLastWatermarkPath).toString();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString path =
        Util::AskOpenFile(this, tr("Open File"), folder,
                          tr("Images (*.BMP *.GIF *.JPG *.JPEG *.PNG *.PBM *.PGM *.PPM *.TIFF *.TIF)"));
    if (path.isEmpty())
        return;
    // Remembered before the file is read, so the next dialog opens in this folder even if the
    // picture is refused.
    settings.setValue(kLastWatermarkPath, QFileInfo(path).absolutePath());
    ChooseFile(path);
}

// A file that cannot be read leaves the former picture, path and frame in place, so the editor
// still matches the item. The signals go out in both cases, and reset is offered whenever a
// picture is loaded, old or new.
bool WatermarkSettingsWidget::ChooseFile(const QString& path)
{
    const QImage image = ReadPicture(path);
    const bool ok = !image.isNull();
    if (ok) {
        // Picture, path and frame are all set before UpdateEffectInController, which reads the
        // three of them.
        m_image = image.convertToFormat(QImage::Format_ARGB32);
        m_ui->filePathEdit->setText(path);
        m_frame = QRectF(); // the overlay gives the new picture its default frame
        UpdateEffectInController();
    } else {
        Alert(tr("The file \"%1\" is not a picture that can be used as a watermark.").arg(path));
    }
    UpdateUiState();
    emit ItemChanged();
    emit ChangeResetState(!m_image.isNull());
    return ok;
}

void WatermarkSettingsWidget::OnUserChange()
{
    UpdateEffectInController();
    emit ItemChanged();
    emit ChangeResetState(!m_image.isNull());
}

void WatermarkSettingsWidget::UpdateEffectInController()
{
    // From now on ResendEffectSettings may repeat the settings to the overlay.
    m_settingsPresent = true;
    UpdateUiState();
    if (m_handler) {
        Core::Property tree = OverlayTree(GUI_EFFECT_WATERMARK);
        tree.SetChildT<std::string>(GUI_EFFECT_WATERMARK_IMAGE_PATH,
                                    m_image.isNull() ? std::string()
                                                     : m_ui->filePathEdit->text().toStdString());
        tree.SetChildT<bool>(GUI_EFFECT_WATERMARK_KEEP_ASPECT_RATIO,
                             m_ui->keepAspectRatioCheckbox->isChecked());
        // The overlay takes transparency on a scale of 0 to 255, not the slider's percent.
        tree.SetChildT<long long>(GUI_EFFECT_WATERMARK_TRANSPARENCY,
                                  Transparency255(m_ui->transparencySlider->value()));
        // Fractions of the picture, so they hold at any display size. All four are 0 for a picture
        // that was just chosen.
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_X, m_frame.x());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_Y, m_frame.y());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_WIDTH, m_frame.width());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_HEIGHT, m_frame.height());
        // The overlay refuses what it cannot show; the editor stays as it is and says why.
        try {
            m_handler->OnEffectParameterChanged(GUI_EFFECT_WATERMARK, tree);
        } catch (const std::exception& e) {
            Alert(tr("The watermark cannot be shown: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // This does not depend on the handler, so the item gets its watermark even when no overlay is
    // attached. Without a picture nothing is written, which lets ResetEffects pass through here
    // without putting a mixer back.
    if (!m_image.isNull())
        ApplyEffectLocal();
}

// Builds a new mixer from the editor's state and stores it under the watermark tag. It returns
// without a change when there is no item, no picture or no video stream with a usable size.
void WatermarkSettingsWidget::ApplyEffectLocal()
{
    if (!m_currentItem || m_image.isNull())
        return;
    const ModelStreamInfoList video = m_currentItem->GetVideoStreamsInfo();
    if (video.empty())
        return;
    const int w = video.back().width, h = video.back().height;
    if (w <= 0 || h <= 0)
        return;
    // Until the overlay reports where it placed a new picture, it is where the overlay puts it
    // by default: half the picture at most, centred.
    QRectF frame = m_frame;
    if (frame.width() <= 0 || frame.height() <= 0) {
        const QRectF placed = CalculateFrameRect(m_image.width(), m_image.height(), QRectF(0, 0, w, h));
        // The default rectangle comes in pixels of the video and is turned into fractions, so that
        // both cases go on alike. m_frame itself stays empty until the overlay reports a frame.
        frame = QRectF(placed.x() / w, placed.y() / h, placed.width() / w, placed.height() / h);
    }
    // Pixels of a w x h reference picture: the conversion lays them in proportion on the
    // picture the player shows.
    auto mixer = std::make_shared<SettingsWatermarkMixer>();
    // With a video 1920 wide and a frame width of 0.25, the picture is 480 wide. The lower bound
    // of 1 keeps a very small frame from rounding to an empty picture.
    mixer->SetImage(m_image,
                    Conf::FrameInfo{std::max(1, int(std::lround(w * frame.width()))),
                                    std::max(1, int(std::lround(h * frame.height()))), w, h});
    // The mixer stores opacity, the reverse of the slider: 20 percent gives a transparency of 51
    // and an opacity of 204.
    mixer->SetOpacity(255 - Transparency255(m_ui->transparencySlider->value()));
    mixer->SetPosition(int32_t(std::lround(frame.x() * w)), int32_t(std::lround(frame.y() * h)));
    // Kept with the pixel values so that SetEditorActive can divide by the same size and get the
    // fractions back, even for an item with another resolution.
    mixer->referenceWidth = w;
    mixer->referenceHeight = h;
    mixer->enabled = true;
    // Path and aspect choice travel with the mixer only so that the editor can show them again;
    // the pixels themselves are already in it.
    auto source = std::make_shared<ImageWatermarkSettings>();
    source->path = m_ui->filePathEdit->text().toStdString();
    source->keepAspect = m_ui->keepAspectRatioCheckbox->isChecked();
    mixer->SetWatermarkSettings(source);
    ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Video, mixer, GUI_EFFECT_WATERMARK);
}

// Takes the frame from the overlay and writes it to the item. It does not call
// UpdateEffectInController, which would send the same frame straight back to where it came from.
void WatermarkSettingsWidget::SettingsChanged(const SelectionFrameSettings& frame)
{
    m_frame = QRectF(frame.x, frame.y, frame.width, frame.height);
    ApplyEffectLocal();
    emit ItemChanged();
    emit ChangeResetState(!m_image.isNull());
}

void WatermarkSettingsWidget::ResendEffectSettings()
{
    // Needs the active editor and settings that were made or loaded, so an editor nobody has
    // touched sends nothing.
    if (IsEditorActive() && m_settingsPresent)
        UpdateEffectInController();
}

// Clears the editor only; the item and the overlay keep what they have until a caller updates
// them.
void WatermarkSettingsWidget::ResetToDefaults()
{
    // Keeps the setters from running OnUserChange halfway through. As the link between slider and
    // counter is silent too, both are set.
    const Converter::ChildSignalBlocker block(this);
    m_image = QImage();
    m_frame = QRectF();
    m_ui->filePathEdit->clear();
    m_ui->transparencySlider->setValue(0);
    m_ui->transparencyCounter->setValue(0);
    m_ui->keepAspectRatioCheckbox->setChecked(true);
    UpdateUiState();
}

void WatermarkSettingsWidget::SetEditorActive()
{
    // Every control starts from its default, then shows what this item holds.
    AbstractItemEditor::SetEditorActive();
    // Stays false unless a usable mixer is found below, so the previous item's state is not sent
    // to the overlay for this one.
    m_settingsPresent = false;
    bool found = false;
    if (m_currentItem) {
        auto mixer = std::dynamic_pointer_cast<SettingsWatermarkMixer>(
            ItemEffects::Find(*m_currentItem, SettingsWatermarkMixer::CLASS_ID, GUI_EFFECT_WATERMARK));
        const ModelStreamInfoList video = m_currentItem->GetVideoStreamsInfo();
        // The size of the video is checked because it serves as the divisor when the mixer has no
        // reference size.
        if (mixer && !mixer->GetImage().isNull() && !video.empty() && video.back().width > 0
            && video.back().height > 0) {
            const Conf::FrameInfo& size = mixer->GetFrameInfo();
            // Pixels of the picture it was placed on (another item's, when applied to all).
            const bool referenced = mixer->referenceWidth > 0 && mixer->referenceHeight > 0;
            // Reversal of ApplyEffectLocal: a width of 480 on a reference of 1920 gives 0.25
            // again.
            const double w = referenced ? mixer->referenceWidth : video.back().width;
            const double h = referenced ? mixer->referenceHeight : video.back().height;
            const Converter::ChildSignalBlocker block(this);
            m_image = mixer->GetImage();
            m_frame = QRectF(mixer->x / w, mixer->y / h, size.width / w, size.height / h);
            // Rounding restores the percent that the division in Transparency255 cut down: 50 was
            // stored as opacity 128, and (255 - 128) * 100 / 255 is 49.8, which rounds to 50. The
            // loss is below 0.4 percent, so each whole percent comes back unchanged.
            const int percent = int(std::lround((255 - mixer->GetOpacity()) * 100.0 / 255.0));
            m_ui->transparencySlider->setValue(percent);
            m_ui->transparencyCounter->setValue(percent);
            if (auto source =
                    std::dynamic_pointer_cast<ImageWatermarkSettings>(mixer->GetWatermarkSettings())) {
                m_ui->filePathEdit->setText(QString::fromStdString(source->path));
                m_ui->keepAspectRatioCheckbox->setChecked(source->keepAspect);
            }
            m_settingsPresent = true;
            found = true;
        }
    }
    UpdateUiState();
    // The overlay shows this item's own watermark (or none) from the start.
    if (found && m_handler)
        UpdateEffectInController();
    emit ChangeAppliedState(found);
    emit ChangeResetState(found);
}

void WatermarkSettingsWidget::ResetEffects(const std::string&)
{
    // The order matters: the mixer leaves the item, the editor is emptied, and only then is the
    // overlay told. With the picture still loaded, UpdateEffectInController would store the
    // watermark again.
    AbstractItemEditor::ResetEffects(GUI_EFFECT_WATERMARK);
    ResetToDefaults();
    UpdateEffectInController();
}

void WatermarkSettingsWidget::ApplyEffect()
{
    // Writes the current state to the item first, so the base class step starts from an up-to-date
    // mixer.
    ApplyEffectLocal();
    AbstractItemEditor::ApplyEffect();
}

} // namespace Velmora
