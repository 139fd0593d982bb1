#pragma once

// The widget tree of the preferences window, compiled from SettingsDialog.ui (class
// Ui_SettingsDialog); every member is named like its object name. SettingsDialog hands it to
// callers through GetUi().
#include "ui_SettingsDialog.h"
