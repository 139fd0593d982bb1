#include "Applications/Reelsmith/Effect/SettingsWidgets/CaptionsSettingsWidget.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/Overlay/EffectPresenters.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"
#include "ui_CaptionsSettingsWidget.h"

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

#include <cmath>

namespace Velmora {

using Proc::CaptionsSettings;
using Proc::SettingsWatermarkMixer;

namespace {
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
} // namespace

CaptionsSettingsWidget::CaptionsSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
    , m_ui(std::make_unique<Ui::CaptionsSettingsWidget>())
    , m_tempFolder(QDir::tempPath())
{
    m_ui->setupUi(this);
    m_classIds = {SettingsWatermarkMixer::CLASS_ID};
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
            const QSignalBlocker block(m_ui->transparencyCounter);
            m_ui->transparencyCounter->setValue(v * 100 / 255);
        }
        UpdateOnChangedControls();
    });
    connect(m_ui->transparencyCounter, qOverload<int>(&QSpinBox::valueChanged), this, [this](int c) {
        {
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

QString CaptionsSettingsWidget::CaptionPicturePath() const
{
    const unsigned uid = m_currentItem ? m_currentItem->GetUid() : GetActiveUid();
    return QDir(m_tempFolder).filePath(QString("caption-%1.png").arg(uid));
}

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
    if (m_alert)
        m_alert(text);
    else
        QMessageBox::warning(this, tr("Captions"), text);
}

void CaptionsSettingsWidget::ShowColors()
{
    m_ui->textColorPicker->setIcon(Swatch(m_generator.style.fill));
    m_ui->outlineColorPicker->setIcon(Swatch(m_generator.style.outline));
}

void CaptionsSettingsWidget::UpdateControls()
{
    const bool text = !m_ui->captionsTextEdit->toPlainText().isEmpty();
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->textColorPicker), static_cast<QWidget*>(m_ui->outlineColorPicker),
          static_cast<QWidget*>(m_ui->transparencySlider), static_cast<QWidget*>(m_ui->transparencyCounter),
          static_cast<QWidget*>(m_ui->selectFont)})
        w->setEnabled(text);
}

void CaptionsSettingsWidget::PickColor(bool fill)
{
    QColor& target = fill ? m_generator.style.fill : m_generator.style.outline;
    const QColor color = QColorDialog::getColor(target, this, fill ? tr("Fill color") : tr("Outline color"));
    if (!color.isValid())
        return;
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
    bool ok = false;
    const QFont font =
        QFontDialog::getFont(&ok, m_generator.style.font, this, tr("Font"), QFontDialog::DontUseNativeDialog);
    if (ok)
        FontSelected(font);
}

void CaptionsSettingsWidget::FontSelected(const QFont& font)
{
    m_generator.style.font = font;
    UpdateOnChangedControls();
}

void CaptionsSettingsWidget::UpdateOnChangedControls()
{
    UpdateControls();
    UpdateEffectInController();
    emit ItemChanged();
    emit ChangeResetState(!m_ui->captionsTextEdit->toPlainText().isEmpty());
}

void CaptionsSettingsWidget::UpdateEffectInController()
{
    m_settingsPresent = true;
    m_generator.style.text = m_ui->captionsTextEdit->toPlainText();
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
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_X, m_generator.frame.x());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_Y, m_generator.frame.y());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_WIDTH, m_generator.frame.width());
        tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_HEIGHT, m_generator.frame.height());
        try {
            m_handler->OnEffectParameterChanged(GUI_EFFECT_CAPTIONS, tree);
        } catch (const std::exception& e) {
            Alert(tr("The captions cannot be shown: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    ApplyEffectLocal();
}

void CaptionsSettingsWidget::ApplyEffectLocal()
{
    if (!m_currentItem)
        return;
    if (m_generator.style.text.isEmpty()) {
        ItemEffects::Remove(*m_currentItem, m_classIds, GUI_EFFECT_CAPTIONS);
        return;
    }
    const Media::VideoSourceSize size = ItemJob::OutputPictureSize(*m_currentItem);
    if (size.width <= 0 || size.height <= 0)
        return;
    m_generator.SetResolution(QSize(size.width, size.height));
    // The picture goes through a file of the temporary folder, which is removed once read.
    const QString path = CaptionPicturePath();
    QImage picture;
    if (QDir().mkpath(m_tempFolder) && m_generator.GenerateImage(path))
        picture = QImage(path);
    QFile::remove(path);
    if (picture.isNull()) {
        Alert(tr("The caption picture could not be made in %1.").arg(QDir::toNativeSeparators(m_tempFolder)));
        return;
    }
    const QRect pixels = m_generator.PixelFrame();
    auto mixer = std::make_shared<SettingsWatermarkMixer>();
    mixer->SetImage(picture, Conf::FrameInfo{pixels.width(), pixels.height(), size.width, size.height});
    mixer->SetOpacity(255 - m_ui->transparencySlider->value());
    mixer->SetPosition(pixels.x(), pixels.y());
    mixer->enabled = true;
    auto captions = std::make_shared<CaptionsSettings>();
    captions->fillColor = m_generator.style.fill;
    captions->outlineColor = m_generator.style.outline;
    captions->font = m_generator.style.font;
    captions->text = m_generator.style.text.toStdString();
    captions->transparency = m_ui->transparencySlider->value();
    mixer->SetWatermarkSettings(captions);
    ItemEffects::Set(*m_currentItem, ItemEffects::Stream::Video, mixer, GUI_EFFECT_CAPTIONS);
}

void CaptionsSettingsWidget::SettingsChanged(const SelectionFrameSettings& frame)
{
    m_generator.frame = QRectF(frame.x, frame.y, frame.width, frame.height);
    ApplyEffectLocal();
    emit ItemChanged();
    emit ChangeResetState(!m_ui->captionsTextEdit->toPlainText().isEmpty());
}

void CaptionsSettingsWidget::ResendEffectSettings()
{
    if (IsEditorActive() && m_settingsPresent)
        UpdateEffectInController();
}

void CaptionsSettingsWidget::ResetToDefaults()
{
    const Converter::ChildSignalBlocker block(this);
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
    m_settingsPresent = false;
    bool found = false;
    if (m_currentItem) {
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
            const double w = size.width, h = size.height;
            m_generator.frame = QRectF(mixer->x / w, mixer->y / h, mixer->GetFrameInfo().width / w,
                                       mixer->GetFrameInfo().height / h);
            m_ui->captionsTextEdit->setPlainText(m_generator.style.text);
            m_ui->transparencySlider->setValue(captions->transparency);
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

void CaptionsSettingsWidget::ResetEffects(const std::string&)
{
    AbstractItemEditor::ResetEffects(GUI_EFFECT_CAPTIONS);
    ResetToDefaults();
    if (IsEditorActive())
        UpdateEffectInController();
}

void CaptionsSettingsWidget::ApplyEffect()
{
    ApplyEffectLocal();
    AbstractItemEditor::ApplyEffect();
}

} // namespace Velmora
