/*
 * Lays a small label over a push button and keeps its picture in step with the button's state. The
 * toggled, pressed and released signals and the two picture setters all end in ShowPixmap, which
 * picks one of two loaded pixmaps. Whether the label is seen at all is a separate switch, hidden
 * at first.
 */
#include "Applications/Reelsmith/Effect/EffectsToolBarButton.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace Velmora::Converter {

struct EffectsToolBarButton::Impl
{
    QVBoxLayout* layout = nullptr;
    QLabel* indicator = nullptr;
    Qt::Alignment alignment = Qt::AlignRight | Qt::AlignTop;
    // The paths are kept beside the pixmaps because the property getters must return them and a
    // QPixmap does not remember its file.
    QString iconPath;
    QPixmap icon;
    QString checkedIconPath;
    QPixmap checkedIcon;
};

EffectsToolBarButton::EffectsToolBarButton(QWidget* parent)
    : QPushButton(parent)
    , m_impl(std::make_unique<Impl>())
{
    m_impl->layout = new QVBoxLayout(this);
    m_impl->layout->setContentsMargins(0, 0, 0, 0);
    m_impl->indicator = new QLabel(this);
    m_impl->indicator->setObjectName("effectsIndicator");
    m_impl->indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_impl->layout->addWidget(m_impl->indicator, 0, m_impl->alignment);
    m_impl->indicator->hide();
    ShowPixmap(false);
    connect(this, &QPushButton::toggled, this, [this](bool checked) { ShowPixmap(checked); });
    connect(this, &QPushButton::pressed, this, [this] { ShowPixmap(true); });
    // A release also comes when the pointer is dragged off the held button; the check state has
    // not changed then, so isChecked() brings the old picture back.
    connect(this, &QPushButton::released, this, [this] { ShowPixmap(isChecked()); });
}

EffectsToolBarButton::~EffectsToolBarButton() = default;

void EffectsToolBarButton::SetEffectsIndicatorVisible(bool visible)
{
    m_impl->indicator->setVisible(visible);
}

bool EffectsToolBarButton::IsEffectsIndicatorVisible() const
{
    // isHidden() reads the label's own flag; isVisible() would be false whenever the button or its
    // window is not on screen.
    return !m_impl->indicator->isHidden();
}

void EffectsToolBarButton::ShowPixmap(bool checked)
{
    // An empty or unreadable path leaves a null pixmap, so each state falls back separately.
    QPixmap picture = checked ? m_impl->checkedIcon : m_impl->icon;
    if (picture.isNull()) {
        // No picture from the style sheet: the theme's check mark.
        picture = QIcon::fromTheme("checkmark").pixmap(10, 10, checked ? QIcon::Selected : QIcon::Normal);
    }
    m_impl->indicator->setPixmap(picture);
}

Qt::Alignment EffectsToolBarButton::GetIndicatorAlignment() const
{
    return m_impl->alignment;
}
QString EffectsToolBarButton::GetIndicatorIcon() const
{
    return m_impl->iconPath;
}
QString EffectsToolBarButton::GetIndicatorIconChecked() const
{
    return m_impl->checkedIconPath;
}

void EffectsToolBarButton::SetIndicatorAlignment(Qt::Alignment alignment)
{
    if (alignment == m_impl->alignment)
        return;
    m_impl->alignment = alignment;
    m_impl->layout->setAlignment(m_impl->indicator, alignment);
}

void EffectsToolBarButton::SetIndicatorIcon(const QString& path)
{
    // Setting the same path again returns early, so the file is not loaded a second time.
    if (path == m_impl->iconPath)
        return;
    m_impl->iconPath = path;
    m_impl->icon = QPixmap(path);
    ShowPixmap(isChecked());
}

void EffectsToolBarButton::SetIndicatorIconChecked(const QString& path)
{
    if (path == m_impl->checkedIconPath)
        return;
    m_impl->checkedIconPath = path;
    m_impl->checkedIcon = QPixmap(path);
    ShowPixmap(isChecked());
}

} // namespace Velmora::Converter
