#pragma once
// Building blocks of the effect pages that are built in code: a styled frame with a layout of
// its own and no margins (the style sheet gives the margins).

#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include <QLayout>

namespace Velmora::Converter {

// A frame named `name` in `parent` holding a layout of kind L, returned in `layout`.
template <class L>
LoomPane* MakePane(QWidget* parent, const char* name, L*& layout)
{
    auto* frame = new LoomPane(parent);
    frame->setObjectName(name);
    layout = new L(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    return frame;
}

} // namespace Velmora::Converter
