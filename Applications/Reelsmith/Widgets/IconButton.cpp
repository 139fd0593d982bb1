/*
 * Builds a button's face from two child labels, picture before text, in a frame that an outer
 * layout centres on the button. The button takes its size from these layouts, so a new text has to
 * resize the frame and then the button.
 */
#include "IconButton.h"

#include "LoomPane.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Velmora::Converter {

struct IconButton::Impl
{
    LoomPane* frame = nullptr;
    QVBoxLayout* layout = nullptr;
    QLabel* textLabel = nullptr;
    QLabel* imageLabel = nullptr;
};

IconButton::IconButton(QWidget* parent)
    : StylizedButton(parent)
    , m_impl(new Impl)
{
    m_impl->frame = new LoomPane(this);
    m_impl->frame->setObjectName("mainContentFrame");
    // Sends mouse events over the frame and its labels to the button beneath, so the whole face
    // acts as one button.
    m_impl->frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_impl->layout = new QVBoxLayout(this);
    m_impl->layout->setContentsMargins(0, 0, 0, 0);
    m_impl->layout->setSpacing(0);
    m_impl->layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_impl->layout->addWidget(m_impl->frame, 0, Qt::AlignCenter);
    m_impl->textLabel = new QLabel(m_impl->frame);
    m_impl->textLabel->setObjectName("textLabel");
    m_impl->imageLabel = new QLabel(m_impl->frame);
    m_impl->imageLabel->setObjectName("imageLabel");
    auto* content = new QHBoxLayout(m_impl->frame);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->setSizeConstraint(QLayout::SetMinimumSize);
    content->addWidget(m_impl->imageLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    content->addWidget(m_impl->textLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

IconButton::~IconButton()
{
    // Frees only the struct; the layouts and labels it points to belong to the Qt parent tree.
    delete m_impl;
}

void IconButton::SetButtonText(const QString& text)
{
    m_impl->textLabel->setText(text);
    // The inner frame is fitted to the new text before the button around it.
    m_impl->frame->adjustSize();
    adjustSize();
}

QString IconButton::getButtonText() const
{
    return m_impl->textLabel->text();
}

void IconButton::SetAlignment(Qt::Alignment alignment)
{
    m_impl->layout->setAlignment(alignment);
}

QSize IconButton::sizeHint() const
{
    // expandedTo() turns a negative width or height into 0.
    return layout() ? layout()->totalSizeHint().expandedTo(QSize(0, 0)) : StylizedButton::sizeHint();
}

} // namespace Velmora::Converter
