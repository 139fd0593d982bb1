#pragma once
// The frame the user drags on the player: a rectangle with eight handles and a caption above it
// saying where it is in percent of the picture. It may carry a picture (the image watermark) or
// a text (the captions) drawn inside the frame. Coordinates: the scene is the playback window in
// logical pixels; the work rect is the picture inside it; every change of the frame is reported
// to the handler as fractions of the work rect.
//
// GUI thread only.

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QImage>
#include <QPixmap>

#include <memory>

namespace Velmora::Gui {

class LatestPictureMaker;

// What the frame tells its owner.
class ISelectionFrameEventHandler
{
public:
    virtual ~ISelectionFrameEventHandler() = default;
    virtual void OnNeedUpdate() = 0;
    // The frame as fractions of the work rect; a frame without size is reported as zeros.
    virtual void OnSelectionFrameGeometryChanged(const QRectF& frame) = 0;
    virtual void OnCursorChanged(Qt::CursorShape shape) = 0;
};

inline const char* const INFO_CAPTION_FONT_FAMILY = "Helvetica";
inline const QColor INFO_CAPTION_TEXT_COLOR = Qt::darkBlue;
inline const QColor INFO_CAPTION_FRAME_COLOR = Qt::black;
inline const QColor INFO_CAPTION_BACKGROUND_COLOR = Qt::white;

class SelectionFrameItem : public QGraphicsItem
{
public:
    // The smallest side a frame is given by dragging or by restoring its proportions.
    static constexpr double kMinimumSide = 16.0;

    explicit SelectionFrameItem(ISelectionFrameEventHandler* handler);
    ~SelectionFrameItem() override;

    void SetWorkRect(const QRectF& rect) { m_workRect = rect; }
    const QRectF& GetWorkRect() const { return m_workRect; }
    bool GetKeepAspectRatio() const { return m_keepAspect; }
    void SetKeepAspectRatio(bool keep) { m_keepAspect = keep; }
    double GetAspectRatio() const { return m_aspectRatio; }
    void SetAspectRatio(double ratio) { m_aspectRatio = ratio; }

    // The frame in scene coordinates.
    QRectF GetFrameRect() const { return m_frame; }
    // Places the frame (kept inside the work rect) and reports it.
    void SetFrameInScene(const QRectF& rect);
    // Gives the frame the item's proportions, keeping its left edge and vertical centre.
    void RestoreAspectRatio();

    // Fractions <-> scene coordinates of the work rect.
    QRectF ToScene(const QRectF& fractions) const;
    QRectF ToFractions(const QRectF& scene) const;

    // "x, y, width, height" of the frame in whole percent of the work rect.
    QString GetInfoCaption() const;

    // Content drawn inside the frame.
    void SetImage(const QPixmap& pixmap, const QRectF& frame);
    const QPixmap& pixmap() const { return m_pixmap; }
    // The caption is drawn on a worker; until it is there the previous one stands in.
    void SetText(const QString& text);
    const QString& GetText() const { return m_text; }
    void SetFont(const QFont& font);
    void SetFillColor(const QColor& color);
    void SetOutlineColor(const QColor& color);
    // The caption drawn for the current text, style and frame size has arrived.
    bool CaptionReady() const;
    // 0 opaque .. 255 transparent.
    void SetTransparency(int transparency)
    {
        m_transparency = transparency;
        update();
    }
    int GetTransparency() const { return m_transparency; }

    // The mouse on the player, in scene coordinates; true when the frame takes it.
    bool MousePress(const QPointF& point);
    bool MouseMove(const QPointF& point, bool buttonDown);
    void MouseRelease();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    enum Grip {
        None,
        Move,
        Left,
        Top,
        Right,
        Bottom,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight
    };
    Grip GripAt(const QPointF& point) const;
    QRectF Dragged(const QPointF& point) const;
    QRectF KeptInside(QRectF rect) const;
    static Qt::CursorShape CursorOf(Grip grip);
    void RequestCaption();

    ISelectionFrameEventHandler* m_handler;
    QRectF m_workRect;
    QRectF m_frame;
    bool m_keepAspect = false;
    double m_aspectRatio = 1.0;
    QPixmap m_pixmap;
    QString m_text;
    QFont m_font;
    QColor m_fill = Qt::white;
    QColor m_outline = Qt::black;
    int m_transparency = 0;
    QImage m_captionImage;
    QSize m_captionSize;
    std::unique_ptr<LatestPictureMaker> m_captionMaker;
    Grip m_grip = None;
    QPointF m_pressPoint;
    QRectF m_pressFrame;
};

} // namespace Velmora::Gui
