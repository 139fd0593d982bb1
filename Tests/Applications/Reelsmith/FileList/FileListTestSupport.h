#pragma once
// Shared helpers of the file-list tests: the standard presets, a transcoder model with fixture
// items and waiting for the model's events to reach the GUI thread.

#include "ConsumerFacade/PresetStorage.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Test {

// The standard presets, loaded once.
ClientAPI::PresetStoragePtr Storage();

// The first standard preset of the given format id, or null.
Conf::PresetPtr PresetOfFormat(const std::string& format);

// Adds fixture files to the model and waits until every item has been probed.
std::vector<unsigned int> AddFixtures(TranscoderModel& model, const std::vector<QString>& names);

} // namespace Velmora::Test
