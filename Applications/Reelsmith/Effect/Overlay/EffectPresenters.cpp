/*
 * Turns the parameter trees of overlay effects into changes on a frame item that sits in a
 * graphics scene. The helpers at the top read typed values with a fallback, check ranges and
 * decode hex text, and the presenters call them from ChangeParameters(). Captions and watermark
 * compare what they read with stored copies of what they applied last; crop compares with the item
 * itself. The work rect has to be set before an image without a frame size is placed, because its
 * default place is computed from that rect.
 */
#include "Applications/Reelsmith/Effect/Overlay/EffectPresenters.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include <QBuffer>
#include <QDataStream>
#include <QGraphicsScene>
#include <QPixmap>

#include <cmath>
#include <stdexcept>

using Velmora::Core::Property;

namespace {

// Compares with a relative tolerance of 1e-12 of the smaller magnitude. If either value is 0 the
// right side is 0, so only an exact match passes: 0 and 1e-20 count as different.
bool FuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1000000000000.0 <= std::min(std::abs(a), std::abs(b));
}

// The fallback serves twice: it is returned when the child is missing and is also handed to
// GetValueT() when the child exists.
template <class T>
T Read(const Property& tree, const std::string& key, const T& fallback)
{
    const Property* child = tree.GetChild(key);
    return child ? child->GetValueT<T>(fallback) : fallback;
}

int Transparency(const Property& tree, const std::string& key)
{
    // Read as long long so that the range is checked before narrowing; 4294967296 cut to a 32-bit
    // int would become 0 and pass. A missing key counts as 255.
    const long long value = Read<long long>(tree, key, 255);
    if (value < 0 || value > 255)
        throw std::logic_error("Invalid transparency value");
    return int(value);
}

// The four frame fractions, when all four are there.
bool FrameOf(const Property& tree, QRectF& frame)
{
    using namespace Velmora;
    const std::string keys[] = {GUI_EFFECT_SELECTION_FRAME_X, GUI_EFFECT_SELECTION_FRAME_Y,
                                GUI_EFFECT_SELECTION_FRAME_WIDTH, GUI_EFFECT_SELECTION_FRAME_HEIGHT};
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const Property* child = tree.GetChild(keys[i]);
        if (!child)
            return false;
        v[i] = child->GetValueT<double>(0.0);
    }
    // The output is written only once all four values are read, so a caller's rect is untouched
    // when false is returned.
    frame = QRectF(v[0], v[1], v[2], v[3]);
    return true;
}

// fromHex() skips characters that are not hex digits instead of reporting them, so the text is
// checked here first. The cast to unsigned char is needed because isxdigit() is undefined for
// negative values.
QByteArray HexBytes(const std::string& text)
{
    if (text.size() % 2 != 0)
        throw std::invalid_argument("Odd number of hex digits");
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("Not a hex digit");
    return QByteArray::fromHex(QByteArray::fromStdString(text));
}

template <class T>
std::string Serialize(const T& value)
{
    QByteArray bytes;
    // QBuffer keeps a pointer to the array and writes straight into it, so nothing has to be
    // flushed before toHex() reads it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    stream << value;
    return bytes.toHex().toStdString();
}

template <class T>
T Deserialize(const std::string& text, T value)
{
    QByteArray bytes = HexBytes(text);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream >> value;
    return value;
}

} // namespace

namespace Velmora {

// Works on half the work rect, hw x hh. For a 1600x800 picture in an 800x600 rect at the origin, a
// is 2, hw 400 and hh 300; the width limits, m is 400 / 2 = 200, and the result is 400x200 at
// (200, 200). A picture without area gives an empty rect, which also avoids dividing by zero.
QRectF CalculateFrameRect(int w, int h, const QRectF& work)
{
    if (w <= 0 || h <= 0)
        return QRectF();
    const double a = double(w) / h;
    const double hw = work.width() * 0.5, hh = work.height() * 0.5;
    // The height left after the width limit alone: hw / a if the picture is wider than half the
    // rect, else its own height.
    const double m = hw < w ? hw / a : h;
    // If even m is too tall, the height limits and the width follows from it. A 400x1200 picture
    // in an 800x600 rect has m = 1200 > 300, so it becomes 100x300.
    const double width = hh < m ? a * hh : std::min(hw, double(w));
    const double height = std::min(hh, m);
    return QRectF((work.width() - width) * 0.5 + work.x(), (work.height() - height) * 0.5 + work.y(), width,
                  height);
}

Property OverlayTree(const std::string& effectId)
{
    Property tree(effectId);
    tree.SetArrayType();
    return tree;
}

Property PropertyFromSelectionFrameParameters(const std::string& effectId, const QRectF& frame,
                                              const QRectF& work)
{
    Property tree = OverlayTree(effectId);
    tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_X, frame.x());
    tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_Y, frame.y());
    tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_WIDTH, frame.width());
    tree.SetChildT<double>(GUI_EFFECT_SELECTION_FRAME_HEIGHT, frame.height());
    tree.SetChildT<double>(GUI_EFFECT_WORK_RECT_WIDTH, work.width());
    tree.SetChildT<double>(GUI_EFFECT_WORK_RECT_HEIGHT, work.height());
    // A work rect without height gives a ratio of 0, which CropEffectPresenter::ChangeParameters()
    // takes as no ratio.
    tree.SetChildT<double>(GUI_EFFECT_WORK_RECT_ASPECT_RATIO,
                           work.height() > 0 ? work.width() / work.height() : 0.0);
    return tree;
}

namespace Util {
std::string SerializeToString(const QFont& font)
{
    return Serialize(font);
}
std::string SerializeToString(const QColor& color)
{
    return Serialize(color);
}
template <>
QFont DeserializeFromString<QFont>(const std::string& text)
{
    return Deserialize(text, QFont());
}
template <>
QColor DeserializeFromString<QColor>(const std::string& text)
{
    return Deserialize(text, QColor());
}
} // namespace Util

} // namespace Velmora

// ---- the shared part ----------------------------------------------------------------------

EffectPresenter::EffectPresenter(QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler,
                                 bool playerMode)
    : m_scene(scene)
    , m_item(std::make_unique<Velmora::Gui::SelectionFrameItem>(handler))
    , m_playerMode(playerMode)
{
    if (m_scene)
        m_scene->addItem(m_item.get());
}

// Taking the item out of the scene leaves the unique_ptr as its sole owner. The scene must outlive
// the presenter: a scene deletes the items it still holds, and the unique_ptr would then delete
// this one again.
EffectPresenter::~EffectPresenter()
{
    if (m_scene && m_item->scene() == m_scene)
        m_scene->removeItem(m_item.get());
}

// The rect is kept here as well as in the item because the watermark computes its default place
// from m_workRect.
void EffectPresenter::SetWorkRect(const QRectF& rect)
{
    m_workRect = rect;
    m_item->SetWorkRect(rect);
}

// GetFrameRect() returns the last rect given here; frames placed from parameters go to the item
// and do not change it.
void EffectPresenter::SetFrameRect(const QRectF& rect)
{
    m_frameRect = rect;
    m_item->SetFrameInScene(rect);
}

bool EffectPresenter::PlaceFrameFromParameters(const Property& parameters)
{
    QRectF frame;
    if (!FrameOf(parameters, frame))
        return false;
    m_item->SetFrameInScene(m_item->ToScene(frame));
    return true;
}

// ---- captions -----------------------------------------------------------------------------

CaptionsEffectPresenter::CaptionsEffectPresenter(QGraphicsScene* scene,
                                                 Velmora::Gui::ISelectionFrameEventHandler* handler)
    : EffectPresenter(scene, handler, true)
{
}

std::shared_ptr<IEffectPresenter>
CaptionsEffectPresenter::CreatePresenter(QGraphicsScene* scene,
                                         Velmora::Gui::ISelectionFrameEventHandler* handler)
{
    return std::make_shared<CaptionsEffectPresenter>(scene, handler);
}

std::string CaptionsEffectPresenter::GetEffectId() const
{
    return Velmora::GUI_EFFECT_CAPTIONS;
}

// An empty text makes the captions inactive, so clearing the text in the editor takes them off the
// player.
bool CaptionsEffectPresenter::IsActive() const
{
    return !m_item->GetText().isEmpty() && m_playerMode;
}

void CaptionsEffectPresenter::ChangeParameters(const Property& p)
{
    using namespace Velmora;
    // Parameters that arrive outside player mode are dropped, not stored, so they have to be sent
    // again after the mode changes.
    if (!m_playerMode)
        return;
    const std::string text = Read<std::string>(p, GUI_EFFECT_CAPTIONS_TEXT, {});
    const std::string font = Read<std::string>(p, GUI_EFFECT_CAPTIONS_FONT, {});
    const std::string fill = Read<std::string>(p, GUI_EFFECT_CAPTIONS_FILL_COLOR, {});
    const std::string outline = Read<std::string>(p, GUI_EFFECT_CAPTIONS_OUTLINE_COLOR, {});
    // An out-of-range value throws here, before the first setter of the item runs.
    const int transparency = Transparency(p, GUI_EFFECT_CAPTIONS_TRANSPARENCY);
    if (text != m_text) {
        m_item->SetText(QString::fromStdString(text));
        m_text = text;
    }
    // The serialized texts are compared, so an unchanged font or colour is neither decoded nor set
    // again. The stored copy is updated after the setter, so a text that fails to decode is tried
    // again next time.
    if (font != m_font) {
        m_item->SetFont(Util::DeserializeFromString<QFont>(font));
        m_font = font;
    }
    if (fill != m_fill) {
        m_item->SetFillColor(Util::DeserializeFromString<QColor>(fill));
        m_fill = fill;
    }
    if (outline != m_outline) {
        m_item->SetOutlineColor(Util::DeserializeFromString<QColor>(outline));
        m_outline = outline;
    }
    if (transparency != m_transparency) {
        m_item->SetTransparency(transparency);
        m_transparency = transparency;
    }
    PlaceFrameFromParameters(p);
}

// ---- image watermark ----------------------------------------------------------------------

ImageWatermarkEffectPresenter::ImageWatermarkEffectPresenter(
    QGraphicsScene* scene, Velmora::Gui::ISelectionFrameEventHandler* handler)
    : EffectPresenter(scene, handler, true)
{
}

std::shared_ptr<IEffectPresenter>
ImageWatermarkEffectPresenter::CreatePresenter(QGraphicsScene* scene,
                                               Velmora::Gui::ISelectionFrameEventHandler* handler)
{
    return std::make_shared<ImageWatermarkEffectPresenter>(scene, handler);
}

std::string ImageWatermarkEffectPresenter::GetEffectId() const
{
    return Velmora::GUI_EFFECT_WATERMARK;
}

// The path is tested as well as the pixmap because clearing the path leaves the old pixmap in the
// item.
bool ImageWatermarkEffectPresenter::IsActive() const
{
    return !m_path.empty() && !m_item->pixmap().isNull() && m_playerMode;
}

void ImageWatermarkEffectPresenter::ChangeParameters(const Property& p)
{
    using namespace Velmora;
    if (!m_playerMode)
        return;
    const std::string path = Read<std::string>(p, GUI_EFFECT_WATERMARK_IMAGE_PATH, {});
    const bool keep = Read<bool>(p, GUI_EFFECT_WATERMARK_KEEP_ASPECT_RATIO, true);
    const int transparency = Transparency(p, GUI_EFFECT_WATERMARK_TRANSPARENCY);
    QRectF frame;
    if (!FrameOf(p, frame))
        frame = QRectF();
    // Without a usable size the frame is not taken from the parameters: a known picture stays
    // where it is and a new one gets the default place.
    const bool sized = frame.width() != 0 && frame.height() != 0;
    if (path.empty()) {
        // Forgetting the path makes IsActive() false and lets the same file be loaded afresh if it
        // is chosen again. The aspect and transparency settings are not applied in this case.
        m_path.clear();
        return;
    }
    // The same path only moves the frame, so dragging or resizing does not read the file again.
    if (path == m_path) {
        if (sized)
            m_item->SetFrameInScene(m_item->ToScene(frame));
    } else {
        // The picture is loaded before any member changes; if it fails, the previous path and
        // picture stay in use.
        const QPixmap pixmap(QString::fromStdString(path));
        if (pixmap.isNull())
            throw std::logic_error("Incorrect watermark file");
        const QRectF placed =
            sized ? m_item->ToScene(frame) : CalculateFrameRect(pixmap.width(), pixmap.height(), m_workRect);
        m_path = path;
        m_item->SetImage(pixmap, placed);
    }
    if (keep != m_keepAspect) {
        // The item may already have the wanted state; then only the stored copy is brought up to
        // date and the frame keeps its shape.
        if (keep != m_item->GetKeepAspectRatio()) {
            m_item->SetKeepAspectRatio(keep);
            if (keep)
                m_item->RestoreAspectRatio();
        }
        m_keepAspect = keep;
    }
    if (transparency != m_transparency) {
        m_item->SetTransparency(transparency);
        m_transparency = transparency;
    }
}

// ---- crop ---------------------------------------------------------------------------------

CropEffectPresenter::CropEffectPresenter(QGraphicsScene* scene,
                                         Velmora::Gui::ISelectionFrameEventHandler* handler)
    : EffectPresenter(scene, handler, false)
{
}

std::shared_ptr<IEffectPresenter>
CropEffectPresenter::CreatePresenter(QGraphicsScene* scene,
                                     Velmora::Gui::ISelectionFrameEventHandler* handler)
{
    return std::make_shared<CropEffectPresenter>(scene, handler);
}

std::string CropEffectPresenter::GetEffectId() const
{
    return Velmora::GUI_EFFECT_CROP;
}

// The rect is ignored in player mode, so it must be given again after a switch back to the input
// view.
void CropEffectPresenter::SetWorkRect(const QRectF& rect)
{
    if (IsActive())
        EffectPresenter::SetWorkRect(rect);
}

// The ratio is set before the keep flag so that turning the flag on reshapes the frame with the
// new ratio. The frame is restored at most once per call: in the first step if the flag was
// already on, in the second if it is just being turned on.
void CropEffectPresenter::TakeProportions(double aspectRatio, bool keep)
{
    if (!FuzzyEqual(aspectRatio, m_item->GetAspectRatio())) {
        m_item->SetAspectRatio(aspectRatio);
        if (m_item->GetKeepAspectRatio())
            m_item->RestoreAspectRatio();
    }
    if (keep != m_item->GetKeepAspectRatio()) {
        m_item->SetKeepAspectRatio(keep);
        if (keep)
            m_item->RestoreAspectRatio();
    }
}

void CropEffectPresenter::ChangeParameters(const Property& p)
{
    using namespace Velmora;
    // The frame is placed first because restoring the proportions afterwards reshapes the frame
    // that is then current.
    PlaceFrameFromParameters(p);
    const bool keep = Read<bool>(p, GUI_EFFECT_WATERMARK_KEEP_ASPECT_RATIO, false);
    const Property* ratio = p.GetChild(GUI_EFFECT_WORK_RECT_ASPECT_RATIO);
    // A missing or zero ratio leaves both the proportions and the keep flag of the item as they
    // are.
    if (ratio && ratio->GetValueT<double>(0.0) > 0)
        TakeProportions(ratio->GetValueT<double>(0.0), keep);
}

void CropEffectPresenter::ChangeSettings(const SelectionFrameSettings& settings)
{
    // A reference cast, so settings of another type throw std::bad_cast before the frame is
    // touched.
    const auto& crop = dynamic_cast<const CropFrameSettings&>(settings);
    m_item->SetFrameInScene(m_item->ToScene(QRectF(crop.x, crop.y, crop.width, crop.height)));
    TakeProportions(crop.aspectRatio, crop.keepAspectRatio);
}
