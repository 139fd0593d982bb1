#!/bin/sh
# Runs the main-window conversion test on a virtual X display, so the screenshots in
# <build>/artefacts (mainwindow_rows_xcb.png, mainwindow_converting_xcb.png) come from a real
# X11 window rather than the offscreen platform.
# Usage: xvfb_screenshots.sh [build folder]   (default: build)
set -eu
build=${1:-build}
test_binary="$build/tests/ReelsmithMainWindowConversionTest"
if [ ! -x "$test_binary" ]; then
    echo "missing $test_binary: build the ReelsmithMainWindowConversionTest target first" >&2
    exit 1
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x800x24" "$test_binary" \
    --gtest_filter='MainWindowConversionTest.*'
