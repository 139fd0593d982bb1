#pragma once

#include <QString>

#include <functional>

namespace Velmora::Test {

// Absolute path of a file in Tests/Fixtures.
QString FixturePath(const QString& name);

// Absolute path of a file in the source Resources folder.
QString ResourcePath(const QString& name);

// The per-run scratch folder the test main points HOME and the XDG folders into.
QString RunFolder();

// Folder in the build tree where tests may leave artefacts meant to be looked at (screenshots).
QString ArtefactFolder();

// Processes events (deferred deletions included) until `condition` holds or `timeoutMs` passed;
// returns `condition()`.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace Velmora::Test
