#pragma once

#include <QIcon>

#include <string>

namespace Velmora {

// The icons compiled into the program (Resources/Icons): two icon themes under ":/icons", "breeze"
// for the light look and "breeze-dark" for the dark one, and the pictures code asks for by
// resource path (":/TopPanel/...").
//
// Makes them available: registers the resources, puts ":/icons" first on the icon theme search
// path, selects the theme that goes with the dark look and gives every window the program's
// picture. Call once the application object exists; calling again does no harm.
void InitializeIcons();

// Selects the icon theme for a look-and-feel theme ("light" takes breeze, any other breeze-dark);
// icons made by QIcon::fromTheme follow at their next paint.
void SelectIconTheme(const std::string& lookTheme);

// The program's own picture, for its windows and the tray.
QIcon ApplicationIcon();

} // namespace Velmora
