/*
 * Builds a grid of checkable effect tiles and passes the user's clicks on as signals, without
 * touching any effect settings. A click travels from the button through PresetClicked to
 * OnEffectClicked, which announces the effect id and its new state. In the other direction,
 * SetEffectChecked sets a tile from code without causing a click. The checked state of the buttons
 * is the page's only record of which effects are on, and the reset, apply and default answers are
 * derived from it.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/EffectsSettingsWidget.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/Panes.h"

#include "TuningSets/EffectSettings.h"

#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>

namespace Velmora {

// ---- tile button ----------------------------------------------------------------------------

VisualEffectPreset::VisualEffectPreset(QWidget* parent)
    : QToolButton(parent)
{
    // A checkable button flips its state before it emits clicked, so OnEffectClicked already reads
    // the new state.
    setCheckable(true);
    // Makes Qt repaint the button when the pointer enters or leaves, which the hover branch of
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
}

void VisualEffectPreset::SetPathToFrameAndCheckmark(const QString& path)
{
    m_checkedPath = path;
    // Loaded once when the property is set, so painting never reads the file. A path that cannot
    // be loaded leaves a null image, and PaintOverlay then draws its own frame.
    m_checked = QImage(path);
    update();
}

void VisualEffectPreset::SetPathToFrameHover(const QString& path)
{
    m_hoverPath = path;
    m_hover = QImage(path);
    update();
}

void VisualEffectPreset::paintEvent(QPaintEvent* event)
{
    // The normal button goes first so that the overlay lands on top of it. A checked button shows
    // the checked picture even while the pointer is over it.
    QToolButton::paintEvent(event);
    if (isChecked())
        PaintOverlay(m_checked);
    else if (underMouse())
        PaintOverlay(m_hover);
}

void VisualEffectPreset::PaintOverlay(QImage& image)
{
    // Opens a painter on the widget itself, which Qt permits only during a paint event, so this
    // may be called only from paintEvent.
    QPainter painter(this);
    if (!image.isNull()) {
        // Drawn unscaled from the top-left corner, so the picture has to match the button's size.
        painter.drawImage(QPoint(0, 0), image);
        return;
    }
    // No picture from the style sheet: a frame in the highlight colour, and a check mark when checked.
    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setPen(QPen(highlight, isChecked() ? 3 : 1));
    // The inset keeps even the three pixel pen inside the widget. On a 64 pixel wide button the
    // outline runs from 1 to 62, and the thick pen covers 0 to 63.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    if (isChecked())
        painter.drawPixmap(width() - 20, 4, QIcon::fromTheme("checkmark").pixmap(16, 16));
}

namespace Converter {

// ---- tile -----------------------------------------------------------------------------------

VisualEffectPreview::VisualEffectPreview(QWidget* parent, const std::string& effectId)
    : QWidget(parent)
    , m_effectId(effectId)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // MakePane takes these pointers and fills them with the layout of each new pane, so they can
    // be used only after the matching call.
    QVBoxLayout* frameLayout = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QVBoxLayout* labelLayout = nullptr;
    LoomPane* frame = MakePane(this, "previewFrame", frameLayout);
    LoomPane* buttonFrame = MakePane(frame, "previewButtonFrame", buttonLayout);
    LoomPane* labelFrame = MakePane(frame, "previewLabelFrame", labelLayout);
    m_button = new VisualEffectPreset(buttonFrame);
    m_button->setObjectName("previewToolButton");
    m_button->setIcon(QIcon::fromTheme("tool_imageeffects"));
    m_button->setIconSize(QSize(40, 40));
    m_button->setMinimumSize(64, 52);
    buttonLayout->addWidget(m_button);
    m_label = new QLabel(labelFrame);
    m_label->setObjectName("previewLabel");
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    labelLayout->addWidget(m_label);
    // Takes up the spare height below the label, so one-line and two-line names start at the same
    // level across a row.
    labelLayout->addStretch();
    frameLayout->addWidget(buttonFrame);
    frameLayout->addWidget(labelFrame);
    outer->addWidget(frame);
    connect(m_button, &QToolButton::clicked, this, &VisualEffectPreview::PresetClicked);
}

VisualEffectPreview::~VisualEffectPreview() = default;

void VisualEffectPreview::SetText(const QString& text)
{
    m_label->setText(text);
    // The button names its effect too (tool tip, accessibility).
    QString plain = text;
    // The label text is rich text, while the tool tip and accessible name should read as plain
    // words. The line break becomes a space and the escaped ampersand a real one, so the black and
    // white tile reads "Black & White".
    plain.replace("<br>", " ").replace("&amp;", "&");
    m_button->setToolTip(plain.simplified());
    m_button->setAccessibleName(m_button->toolTip());
}

QString VisualEffectPreview::GetText() const
{
    return m_label->text();
}
bool VisualEffectPreview::IsChecked() const
{
    return m_button->isChecked();
}
void VisualEffectPreview::SetChecked(bool checked)
{
    // Setting the state from code emits toggled but not clicked, so PresetClicked stays silent and
    // the change is not reported back as a user action.
    m_button->setChecked(checked);
}

// ---- gallery --------------------------------------------------------------------------------

namespace {

struct TileInfo
{
    const char* name;
    // Holds the address of the id, and the text is read only when the tiles are built. The table
    // therefore does not depend on the id strings being constructed before it.
    const std::string* id;
    int row, column;
    const char* icon; // each effect its own picture
};

// The position on the page comes from row and column, not from the order here. Each id must be
// unique because GetTile returns the first match, and a new entry also needs a text in Retranslate
// or its label stays empty.
const TileInfo kTiles[] = {
    {"previewBlackWhite", &GUI_EFFECT_WHITE_BLACK, 1, 1, "color-mode-black-white"},
    {"previewVardoni", &GUI_EFFECT_VARDONI, 0, 2, "color-gradient"},
    {"previewFishEye", &GUI_EFFECT_FISH_EYE, 0, 1, "distortionfx"},
    {"previewFixVertVideo", &GUI_EFFECT_FIX_VERT_VIDEO, 0, 0, "zoom-fit-width"},
    {"previewSharpenHi", &GUI_EFFECT_SHARPEN_HIGH, 2, 0, "sharpenimage"},
    {"previewVignette", &GUI_EFFECT_VIGNETTE, 1, 2, "ellipse-shape"},
    {"previewWood", &GUI_EFFECT_WOOD, 1, 0, "paper-color"},
};

} // namespace

EffectsSettingsWidget::EffectsSettingsWidget(QWidget* parent)
    : AbstractItemEditor(parent)
{
    m_classIds = {Proc::SettingsEffectColorFilter::CLASS_ID,    Proc::SettingsEffectFishEye::CLASS_ID,
                  Proc::SettingsEffectFixVertVideo::CLASS_ID,   Proc::SettingsEffectSharpen::CLASS_ID,
                  Proc::SettingsEffectVignetteFilter::CLASS_ID, Proc::SettingsEffectRetroColors::CLASS_ID};
    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* frameLayout = nullptr;
    QHBoxLayout *headerLayout = nullptr, *bottomLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    LoomPane* mainFrame = MakePane(this, "mainFrame", frameLayout);
    LoomPane* headerFrame = MakePane(mainFrame, "headerTextFrame", headerLayout);
    LoomPane* grid = MakePane(mainFrame, "mainGridFrame", gridLayout);
    LoomPane* bottomFrame = MakePane(mainFrame, "bottomFrame", bottomLayout);
    m_header = new QLabel(headerFrame);
    m_header->setObjectName("headerTextLabel");
    headerLayout->addWidget(m_header);
    for (const TileInfo& info : kTiles) {
        // The grid pane is the parent and deletes the tile; m_tiles only refers to it.
        auto* tile = new VisualEffectPreview(grid, *info.id);
        tile->setObjectName(info.name);
        // The general effects icon stands in when the theme lacks the tile's own.
        tile->GetButton()->setIcon(QIcon::fromTheme(info.icon, QIcon::fromTheme("tool_imageeffects")));
        gridLayout->addWidget(tile, info.row, info.column);
        m_tiles.push_back(tile);
        connect(tile, &VisualEffectPreview::PresetClicked, this, [this, tile] { OnEffectClicked(tile); });
    }
    auto* bottomIcon = new QLabel(bottomFrame);
    bottomIcon->setObjectName("bottomIconLabel");
    bottomIcon->setPixmap(QIcon::fromTheme("dialog-information").pixmap(16, 16));
    m_bottomText = new QLabel(bottomFrame);
    m_bottomText->setObjectName("bottomTextLabel");
    m_bottomText->setWordWrap(true);
    bottomLayout->addWidget(bottomIcon, 0, Qt::AlignTop);
    bottomLayout->addWidget(m_bottomText, 1);
    frameLayout->addWidget(headerFrame);
    frameLayout->addWidget(grid);
    frameLayout->addWidget(bottomFrame);
    frameLayout->addStretch();
    mainLayout->addWidget(mainFrame);
    // Has to come after the tiles and labels exist, because it looks them up to set their texts.
    Retranslate();
}

EffectsSettingsWidget::~EffectsSettingsWidget() = default;

void EffectsSettingsWidget::Retranslate()
{
    m_header->setText(tr("Visual Effects"));
    m_bottomText->setText(tr("Now video with the effect on your screen can slow down, but after converting "
                             "everything will be fine"));
    // The macro only marks the strings for the translation tools; the lookup happens in the tr
    // call below, so each run uses the current language.
    const std::pair<const std::string*, const char*> texts[] = {
        {&GUI_EFFECT_FIX_VERT_VIDEO, QT_TR_NOOP("Fix Vertical<br>Video")},
        {&GUI_EFFECT_FISH_EYE, QT_TR_NOOP("Fish<br>Eye")},
        {&GUI_EFFECT_VARDONI, QT_TR_NOOP("Vardoni")},
        {&GUI_EFFECT_WOOD, QT_TR_NOOP("Wood")},
        {&GUI_EFFECT_WHITE_BLACK, QT_TR_NOOP("Black &amp;<br>White")},
        {&GUI_EFFECT_VIGNETTE, QT_TR_NOOP("Vignette")},
        {&GUI_EFFECT_SHARPEN_HIGH, QT_TR_NOOP("Strong<br>Sharpen")},
    };
    for (const auto& [id, text] : texts)
        if (VisualEffectPreview* tile = GetTile(*id))
            tile->SetText(tr(text));
}

VisualEffectPreview* EffectsSettingsWidget::GetTile(const std::string& effectId) const
{
    for (VisualEffectPreview* tile : m_tiles)
        if (tile->GetEffectId() == effectId)
            return tile;
    // An unknown id gives null, which the callers check before using the result.
    return nullptr;
}

bool EffectsSettingsWidget::AnyChecked() const
{
    for (const VisualEffectPreview* tile : m_tiles)
        if (tile->IsChecked())
            return true;
    return false;
}

void EffectsSettingsWidget::OnEffectClicked(VisualEffectPreview* tile)
{
    // The effect change goes out before the general notice, so directly connected receivers have
    // already handled it when ItemChanged arrives.
    emit EffectStateChanged(tile->IsChecked(), tile->GetEffectId());
    emit ItemChanged();
}

void EffectsSettingsWidget::SetEffectChecked(const std::string& effectId, bool checked)
{
    if (VisualEffectPreview* tile = GetTile(effectId))
        tile->SetChecked(checked);
    // Computed over all tiles, not from the given state: switching off one of two effects still
    // leaves something to reset. It is emitted even when the id matches no tile.
    emit ChangeResetState(AnyChecked());
}

void EffectsSettingsWidget::SetUncommittedEffects(bool uncommitted)
{
    emit ChangeApplyState(uncommitted);
}

void EffectsSettingsWidget::SetEditorActive()
{
    AbstractItemEditor::SetEditorActive();
    // Asks for the tiles to be matched to the current item. This comes before AnyChecked so that a
    // directly connected receiver can set them first and the choice below reflects this item.
    if (m_currentItem)
        emit RequestEffectsUpdate();
    if (AnyChecked()) {
        AbstractItemEditor::ApplyEffect();
        return;
    }
    // Calls the base version explicitly. This class's own ResetEffects would also emit
    // ResetAllEffects, which is meant for a real reset and not for opening the page.
    AbstractItemEditor::ResetEffects(std::string());
}

void EffectsSettingsWidget::ResetEffects(const std::string& tag)
{
    AbstractItemEditor::ResetEffects(tag);
    // Unchecking from code emits no clicks, so listeners get the single ResetAllEffects below
    // instead of one EffectStateChanged for each tile.
    for (VisualEffectPreview* tile : m_tiles)
        tile->SetChecked(false);
    emit ResetAllEffects();
    emit ChangeApplyState(false);
}

bool EffectsSettingsWidget::HasDefaultSettings()
{
    // The default is no effect at all, so a single checked tile is enough to make this false.
    return !AnyChecked();
}

void EffectsSettingsWidget::changeEvent(QEvent* event)
{
    // Rebuilds only the texts, so the checked tiles stay as they are. The event still goes on to
    // the base class.
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    AbstractItemEditor::changeEvent(event);
}

} // namespace Converter
} // namespace Velmora
