#pragma once

// The widget tree of the main window, compiled from MainForm.ui (class Ui_MainFormClass); every
// member is named like its object name. MainForm hands it to callers through GetUi().
#include "ui_MainForm.h"
