#pragma once
// Shared helpers of the file-list tests: a transcoder model with fixture items and waiting for
// the model's events to reach the GUI thread.

#include "TranscodeBase/TranscoderModel.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Velmora::Test {

// Waits (processing events) until `done` holds or `timeoutMs` passed; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

// Adds fixture files to the model and waits until every item has been probed.
std::vector<unsigned int> AddFixtures(TranscoderModel& model, const std::vector<QString>& names);

} // namespace Velmora::Test
