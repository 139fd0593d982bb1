#pragma once

namespace Velmora::App {

// Process-wide Qt switches; both must run before the application object exists.
// High-DPI scaling and pixmaps.
void HighDpiFix();
// Desktop OpenGL, or software OpenGL when the environment asks for it
// (REELSMITH_SOFTWARE_OPENGL=1), shared contexts for the video windows.
void UseDesktopOpenGL();

} // namespace Velmora::App
