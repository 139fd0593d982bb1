/*
 * Shows an item's output bitrate, size and quality in a form and turns the user's edits into
 * signals. A change in a slider or spin box runs its slot, which emits the new value; the receiver
 * answers through the setters, which write values back into the controls. Such writes can raise
 * change signals again, so m_busy stops one edit from starting another, and two typing flags keep
 * the setters from rewriting a box in use. Bounds have to be set before values, because the value
 * setters apply the stored bounds.
 */
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityEditorWidget.h"

#include "Applications/Reelsmith/Tooltips/SliderWithToolTip.h"
#include "Applications/Reelsmith/Widgets/DynamicIconButton.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"

#include "LoomControls/ExtendedLabel.h"

#include "ui_VideoQualityEditorWidget.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

#include <algorithm>

namespace Velmora::Converter {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("ItemQualityEditor", text);
}

constexpr avTime kMicrosecondsPerMinute = 60000000;

// Sets `value` on a spin box in the unit `scaler` selected, with bounds in the same unit.
void ShowScaled(QDoubleSpinBox* spin, const VideoQualityEditorWidget::Scaler& scaler, uint64_t value,
                uint64_t minimum, uint64_t maximum, uint64_t noDecimalsBelow)
{
    const double scaled = scaler.GetScaledValue(value);
    // Blocked, so that a value shown by the code does not run the valueChanged slots and count as
    // typing.
    const QSignalBlocker blocker(spin);
    // The decimals come first, since the box rounds its range and value to them. A value below
    // noDecimalsBelow gets none; otherwise a scaled 2.5 gets two (2.50) and a scaled 250 gets one
    // (250.0).
    spin->setDecimals(value < noDecimalsBelow ? 0 : scaled < 100 ? 2 : 1);
    spin->setRange(scaler.GetScaledValue(minimum), scaler.GetScaledValue(maximum));
    spin->setValue(scaled);
}

} // namespace

// The generated form plus the state tied to its controls: the preview lock and the typing flags.
struct VideoQualityEditorWidget::UI : Ui::VideoQualityEditorForm
{
    // Holds the enabled states from before a preview clip; replacing it with an empty one gives
    // them back.
    WidgetEnabledSaver saver;
    bool previewInProgress = false;
    // True from a change in the bitrate box until its editingFinished; meanwhile SetBitrate leaves
    // the box alone. sizeEditing does the same for SetFileSize.
    bool bitrateEditing = false;
    bool sizeEditing = false;

    void Setup(VideoQualityEditorWidget* w)
    {
        setupUi(w);
        // The cells of a row are named by their column, in every grid of the editor.
        const std::pair<QWidget*, const char*> cells[] = {
            {gridColumn1, "column1"}, {gridColumn2, "column2"}, {gridColumn3, "column3"},
            {gridColumn4, "column4"}, {gridColumn5, "column5"}, {cbrColumn1, "column1"},
            {cbrColumn2, "column2"},  {cbrColumn3, "column3"},  {cbrColumn4, "column4"},
            {cbrColumn5, "column1"},
        };
        for (const auto& [cell, name] : cells)
            cell->setObjectName(name);
        mainLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        frameCBRLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        previewFrameLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (auto* edit = fileSizeSpin->findChild<QLineEdit*>())
            edit->setObjectName("fileSizeLineEdit");
        if (auto* edit = previewTimeSpin->findChild<QLineEdit*>())
            edit->setObjectName("previewTimeLineEdit");
        topLabelVBR->hide();
        frameVBR->hide();
        // The rows start without text and Retranslate fills them by index. Row 0 is CBR and row 1
        // VBR, and SetBitrateType selects a row by int(type), so the rows must stay in the order
        // of the enum values.
        bitrateTypeComboBox->addItem(QString(), QVariant());
        bitrateTypeComboBox->addItem(QString(), QVariant());
        bitrateTypeComboBox->setItemData(0, int(CBR), Qt::UserRole + 1);
        bitrateTypeComboBox->setItemData(1, int(VBR), Qt::UserRole + 1);
        // Both modes in the list at once (a fixed 48 pixels hid one of them under this style).
        bitrateTypeComboBox->setMaxVisibleItems(2);
        applyToAllLabel->SetDisplayMode(Gui::ExtendedLabel::ShowAllWrapped);
        Retranslate();
    }

    // Runs at set-up and on a language change. The two unit suffixes get fixed texts here, which
    // SetFileSize and SetBitrate replace with the tag of the unit in use.
    void Retranslate()
    {
        topLabelCBR->setText(Tr("Set the preferred output size"));
        topLabelVBR->setText(Tr("Set the preferred output quality"));
        fileSizeLabel->setText(Tr("Size:"));
        bitrateLabel->setText(Tr("Bitrate type:"));
        qualityLabel->setText(Tr("Quality:"));
        minVBRQualityLabel->setText(Tr("Smaller size"));
        maxVBRQualityLabel->setText(Tr("Better quality"));
        sizeSuffix->setText(Tr("MB"));
        bitrateSuffix->setText(Tr("Kbps"));
        previewButton->setText(Tr("Preview"));
        timeSuffix->setText(Tr("min."));
        previewInfo->setToolTip(
            Tr("Convert the selected period <br> edit the video and assess whether you are "
               "satisfied with the quality before converting the whole file to the whole"));
        hintVBR->setToolTip(Tr("<b>VBR (variable bitrate)</b> can make files 2-3 times smaller with the "
                               "same quality, but can't predict the exact file size<br><b>CBR (constant "
                               "bitrate)</b> allows to create files with fixed size (recommended for DVD "
                               "recording, streaming)"));
        // The info buttons show the help picture of the icon theme, or a question mark without one.
        for (QPushButton* info : {previewInfo, hintVBR}) {
            const QIcon icon = QIcon::fromTheme(QStringLiteral("help-contextual"));
            info->setIcon(icon);
            info->setText(icon.isNull() ? QStringLiteral("?") : QString());
        }
        resetButton->setText(Tr("Reset"));
        applyToAllLabel->SetOriginalText(Tr("Apply bitrate to all files"));
        bitrateTypeComboBox->setItemText(0, Tr("CBR"));
        bitrateTypeComboBox->setItemText(1, Tr("VBR"));
    }

    // The controls locked while a preview clip is made. The preview button is left out because it
    // is used to cancel the clip.
    std::vector<QWidget*> PreviewLockedWidgets() const
    {
        return {frameCBR,           frameVBR,      previewTimeSpin,     topLabelCBR,
                topLabelVBR,        bitrateLabel,  bitrateTypeComboBox, sizeSuffix,
                timeSuffix,         bitrateSuffix, previewInfo,         hintVBR,
                currentBitrateSpin, resetButton,   applyToAllCheckBox,  applyToAllLabel};
    }
};

VideoQualityEditorWidget::VideoQualityEditorWidget(QWidget* parent)
    : LoomPane(parent)
    , m_ui(new UI)
{
    RegisterQualityMetaTypes();
    m_ui->Setup(this);
    setAutoFillBackground(true);
    // setStyle does not take ownership, so the style is made a child and goes with the widget.
    // Without a Fusion style create returns null and the current style stays.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) {
        fusion->setParent(this);
        setStyle(fusion);
    }
    InitializeFileScaler();
    InitializeBitrateScaler();

    UI& ui = *m_ui;
    // Connected after Setup, so the values the form sets do not go out as edits.
    connect(ui.qualitySlider, &QSlider::valueChanged, this,
            &VideoQualityEditorWidget::OnQualitySliderChanged);
    connect(ui.sliderVBR, &QSlider::valueChanged, this, &VideoQualityEditorWidget::OnVBRSliderChanged);
    connect(ui.currentBitrateSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &VideoQualityEditorWidget::OnBitrateSpinBoxChanged);
    connect(ui.fileSizeSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &VideoQualityEditorWidget::OnFileSizeSpinBoxChanged);
    connect(ui.previewTimeSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &VideoQualityEditorWidget::OnPreviewTimeChanged);
    // Sent on Return and on loss of focus. The flag is cleared before the emit, so a SetBitrate
    // that answers may write the accepted value into the box.
    connect(ui.currentBitrateSpin, &QDoubleSpinBox::editingFinished, this, [this] {
        m_ui->bitrateEditing = false;
        emit BitrateEdited(m_bitrateScaler.GetValue(m_ui->currentBitrateSpin->value()));
    });
    connect(ui.fileSizeSpin, &QDoubleSpinBox::editingFinished, this, [this] {
        m_ui->sizeEditing = false;
        emit FileSizeEdited(m_sizeScaler.GetValue(m_ui->fileSizeSpin->value()));
    });
    // activated comes only from the user's choice, so the setCurrentIndex in SetBitrateType is not
    // reported back.
    connect(ui.bitrateTypeComboBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        emit BitrateTypeChanged(
            BitrateType(m_ui->bitrateTypeComboBox->itemData(index, Qt::UserRole + 1).toInt()));
    });
    connect(ui.previewButton, &QPushButton::clicked, this, [this] {
        emit Accepted();
        emit PreviewClipRequested();
    });
    connect(ui.previewButton, &ProgressButton::Canceled, this, &VideoQualityEditorWidget::PreviewClipAborted);
    connect(ui.previewInfo, &QPushButton::clicked, this, [this] {
        QToolTip::showText(m_ui->previewInfo->mapToGlobal(QPoint(0, 0)), m_ui->previewInfo->toolTip(),
                           m_ui->previewInfo);
    });
    connect(ui.hintVBR, &QPushButton::clicked, this, [this] {
        QToolTip::showText(m_ui->hintVBR->mapToGlobal(QPoint(0, 0)), m_ui->hintVBR->toolTip(), m_ui->hintVBR);
    });
    // Clearing the focus first ends an edit in progress: its value goes out before Reset, and the
    // typing flags no longer hold back the values that follow.
    connect(ui.resetButton, &QPushButton::clicked, this, [this] {
        ClearSpinBoxFocus();
        emit Reset();
        hide();
    });
    connect(ui.applyToAllLabel, &Gui::ExtendedLabel::clicked, ui.applyToAllCheckBox, &QCheckBox::toggle);
    connect(ui.applyToAllCheckBox, &QCheckBox::stateChanged, this,
            [this](int state) { emit ApplyToAllChanged(state == Qt::Checked); });
}

VideoQualityEditorWidget::~VideoQualityEditorWidget() = default;

void VideoQualityEditorWidget::InitializeFileScaler()
{
    // Decimal units: each entry gives the size from which its tag applies, so 1500000 bytes are
    // shown in MB. The 0 entry takes sizes below 1000.
    m_sizeScaler.SetUnits({{0, Tr("B")},
                           {1000ULL, Tr("KB")},
                           {1000000ULL, Tr("MB")},
                           {1000000000ULL, Tr("GB")},
                           {1000000000000ULL, Tr("TB")}});
}

void VideoQualityEditorWidget::InitializeBitrateScaler()
{
    m_bitrateScaler.SetUnits(
        {{0, Tr("b/s")}, {1000ULL, Tr("Kb/s")}, {1000000ULL, Tr("Mb/s")}, {1000000000ULL, Tr("Gb/s")}});
}

// A spin box that loses focus emits editingFinished, so this also commits a typed bitrate or size
// and clears its flag.
void VideoQualityEditorWidget::ClearSpinBoxFocus()
{
    m_ui->fileSizeSpin->clearFocus();
    m_ui->currentBitrateSpin->clearFocus();
    m_ui->previewTimeSpin->clearFocus();
}

void VideoQualityEditorWidget::OnQualitySliderChanged(int value)
{
    if (m_busy)
        return;
    m_busy = true;
    const uint64_t bitrate = m_sliderConverter.GetBitrate(value);
    // Taking the focus away ends typing in either box, which may emit that box's older value. The
    // slider's bitrate is emitted afterwards so that it is the last one reported, and the cleared
    // flags let the setters update both boxes.
    m_ui->currentBitrateSpin->clearFocus();
    m_ui->fileSizeSpin->clearFocus();
    emit BitrateEdited(bitrate);
    m_busy = false;
}

void VideoQualityEditorWidget::OnVBRSliderChanged(int value)
{
    if (m_busy)
        return;
    m_busy = true;
    // The slider runs against the quality number: with a range of 1 to 31, position 31 gives 1 and
    // position 1 gives 31. The result is held within 0 to 31, a negative one being raised to 0
    // before the cast.
    const int v = m_ui->sliderVBR->maximum() + m_ui->sliderVBR->minimum() - value;
    emit VBRQualityEdited(std::min<VBRQuality>(VBRQuality(std::max(v, 0)), 31));
    m_busy = false;
}

void VideoQualityEditorWidget::OnBitrateSpinBoxChanged(double value)
{
    m_ui->bitrateEditing = true;
    if (m_busy)
        return;
    // The answer to BitrateEdited can call SetBitrate, which moves the quality slider. Without
    // m_busy, OnQualitySliderChanged would then take the focus from the box in mid-typing and emit
    // the slider's own bitrate in place of the typed one.
    m_busy = true;
    emit BitrateEdited(m_bitrateScaler.GetValue(value));
    m_busy = false;
}

void VideoQualityEditorWidget::OnFileSizeSpinBoxChanged(double value)
{
    m_ui->sizeEditing = true;
    if (m_busy)
        return;
    m_busy = true;
    emit FileSizeEdited(m_sizeScaler.GetValue(value));
    m_busy = false;
}

void VideoQualityEditorWidget::OnPreviewTimeChanged(double value)
{
    // Minutes to microseconds: 1.5 becomes 90000000.
    emit PreviewClipDurationChanged(avTime(value * double(kMicrosecondsPerMinute)));
}

void VideoQualityEditorWidget::SetQuality(Quality quality)
{
    m_quality = quality;
    UpdateLabels();
}

void VideoQualityEditorWidget::UpdateLabels()
{
    m_ui->bitrateSuffix->setText(m_bitrateScaler.GetTag());
    const QString level = GetQualityText(m_quality);
    m_ui->currentQualityLabel->setText(level);
    // The number is the slider's position at this moment, so after SetVBRQuality the tooltip is
    // current only once this has run again.
    m_ui->sliderVBR->SetToolTipText(QString("%1 (%2)").arg(m_ui->sliderVBR->value()).arg(level));
}

// A type other than CBR gets the VBR controls, with the bitrate box disabled.
void VideoQualityEditorWidget::SetBitrateType(BitrateType type)
{
    const bool cbr = type == CBR;
    UI& ui = *m_ui;
    ui.frameCBR->setVisible(cbr);
    ui.topLabelCBR->setVisible(cbr);
    ui.frameVBR->setVisible(!cbr);
    ui.topLabelVBR->setVisible(!cbr);
    ui.currentBitrateSpin->setEnabled(cbr);
    ui.bitrateSuffix->setEnabled(cbr);
    ui.bitrateTypeComboBox->setCurrentIndex(int(type));
    adjustSize();
}

void VideoQualityEditorWidget::SetBitrateTypeSelectionEnabled(bool enabled)
{
    m_ui->bitrateTypeComboBox->setEnabled(enabled);
}

// The slider follows even while the user types in the bitrate box; only the box and its unit are
// left alone then.
void VideoQualityEditorWidget::SetBitrate(uint64_t bitrate)
{
    m_ui->qualitySlider->setValue(m_sliderConverter.GetPosition(bitrate));
    if (m_ui->bitrateEditing)
        return;
    // SetValue picks the unit that ShowScaled and GetTag then use, so it comes first. Below
    // 1000000 no decimals are shown: 640000 reads 640 Kb/s, 2500000 reads 2.50 Mb/s.
    m_bitrateScaler.SetValue(bitrate);
    ShowScaled(m_ui->currentBitrateSpin, m_bitrateScaler, bitrate, m_minBitrate, m_maxBitrate, 1000000);
    m_ui->bitrateSuffix->setText(m_bitrateScaler.GetTag());
}

// Stores the bounds for the next SetBitrate; the bitrate box's own range changes only then.
void VideoQualityEditorWidget::SetBitrateBounds(uint64_t current, uint64_t minimum, uint64_t maximum,
                                                uint64_t reference)
{
    m_minBitrate = minimum;
    m_maxBitrate = maximum;
    m_sliderConverter.Initialize(m_ui->qualitySlider->minimum(), m_ui->qualitySlider->maximum(), minimum,
                                 maximum, reference);
    // Needs the converter initialized above. Outside an edit, a move here runs
    // OnQualitySliderChanged and goes out as BitrateEdited unless the widget's signals are
    // blocked.
    m_ui->qualitySlider->setValue(m_sliderConverter.GetPosition(current));
}

void VideoQualityEditorWidget::SetFileSize(uint64_t size)
{
    if (m_ui->sizeEditing)
        return;
    m_sizeScaler.SetValue(size);
    ShowScaled(m_ui->fileSizeSpin, m_sizeScaler, size, m_minSize, m_maxSize, 1000);
    m_ui->sizeSuffix->setText(m_sizeScaler.GetTag());
}

void VideoQualityEditorWidget::SetFileSizeBounds(uint64_t minimum, uint64_t maximum)
{
    m_minSize = minimum;
    m_maxSize = maximum;
}

void VideoQualityEditorWidget::SetVBRQuality(uint32_t quality)
{
    QSlider* slider = m_ui->sliderVBR;
    // The mirror of OnVBRSliderChanged. The cap of 1000 keeps the cast to int from overflowing,
    // and the slider brings a position outside its range to the nearest end.
    const int position = slider->maximum() + slider->minimum() - int(std::min<uint32_t>(quality, 1000));
    slider->setValue(position);
}

void VideoQualityEditorWidget::SetPreviewClipDuration(avTime duration)
{
    m_ui->previewTimeSpin->setValue(double(duration) / double(kMicrosecondsPerMinute));
}

// Set the bounds before the duration, because the box clamps a value to the range it has at that
// time.
void VideoQualityEditorWidget::SetPreviewClipDurationBounds(avTime minimum, avTime maximum)
{
    m_ui->previewTimeSpin->setRange(double(minimum) / double(kMicrosecondsPerMinute),
                                    double(maximum) / double(kMicrosecondsPerMinute));
}

void VideoQualityEditorWidget::SetPreviewClipStatus(bool inProgress)
{
    repaint();
    m_ui->previewButton->SetProgressEnabled(inProgress);
    if (inProgress) {
        // A repeated report keeps the states recorded before the clip started: recording again
        // would take the disabled states as the ones to give back.
        if (!m_ui->previewInProgress) {
            m_ui->saver = WidgetEnabledSaver(m_ui->PreviewLockedWidgets());
            m_ui->previewInProgress = true;
        }
        // Applied on a repeated report too, so a control that a setter enabled in between is
        // locked again.
        m_ui->saver.SetEnabled(false);
    } else {
        m_ui->saver = WidgetEnabledSaver();
        m_ui->previewInProgress = false;
    }
}

void VideoQualityEditorWidget::SetPreviewClipProgress(const Velmora::Progress& progress)
{
    m_ui->previewButton->SetProgress(progress);
}

void VideoQualityEditorWidget::SetEnabled(bool enabled, DisabledReason reason)
{
    if (!enabled) {
        m_ui->warningLabel->setText(
            reason == NoMediaStreams
                ? Tr("<b>The are no media streams in <br>output file</b>")
                : Tr("<b>Sorry, You can not change output size for <br>such format</b>"));
    }
    m_ui->warningLabel->setVisible(!enabled);
    setEnabled(enabled);
    adjustSize();
}

void VideoQualityEditorWidget::SetApplyToAll(bool apply)
{
    m_ui->applyToAllCheckBox->setChecked(apply);
}

void VideoQualityEditorWidget::SetApplyToAllEnabled(bool enabled)
{
    m_ui->applyToAllCheckBox->setEnabled(enabled);
}

void VideoQualityEditorWidget::SetResetEnabled(bool enabled)
{
    m_ui->resetButton->setEnabled(enabled);
}

void VideoQualityEditorWidget::ResetToDefaults()
{
    ClearSpinBoxFocus();
    emit Reset();
}

void VideoQualityEditorWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The unit tags are translated texts, so both scalers are rebuilt. UpdateLabels follows
        // Retranslate, which has just put a fixed text into the bitrate suffix.
        InitializeFileScaler();
        InitializeBitrateScaler();
        m_ui->Retranslate();
        UpdateLabels();
    }
    LoomPane::changeEvent(event);
}

void VideoQualityEditorWidget::showEvent(QShowEvent* event)
{
    LoomPane::showEvent(event);
    adjustSize();
}

} // namespace Velmora::Converter
