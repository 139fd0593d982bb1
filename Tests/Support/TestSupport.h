#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace Velmora::Test {

// Absolute path of a file in Tests/Fixtures.
QString FixturePath(const QString& name);

// Absolute path of a file in the source Resources folder.
QString ResourcePath(const QString& name);

// The folder the build puts the program in (with its Resources beside it).
QString BinFolder();

// The per-run scratch folder the test main points HOME and the XDG folders into.
QString RunFolder();

// The environment of the program started as a new user starts it: this process's environment
// with user "tester" and HOME and the XDG config, data, cache and state folders in `root`
// ("home", "config", "data", "cache", "state", made here), none of the tests' own switches. The
// caller adds the platform and the runtime folder.
QProcessEnvironment FreshUserEnvironment(const QString& root);

// Folder in the build tree where tests may leave artefacts meant to be looked at (screenshots).
QString ArtefactFolder();

// The limit of a wait for something that takes milliseconds on a quiet machine: generous enough
// for one loaded by other work (or slowed by a sanitizer), where such a step can take seconds. A
// condition that holds ends its wait at once, so only a failing test waits this long.
constexpr int kGenerousMs = 120000;

// Processes events (deferred deletions included) until `condition` holds or `timeoutMs` passed;
// returns `condition()`. Not for checks that something does not happen (RunTimersDueWithin is).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kGenerousMs);

// Runs the event loop until every timer of this thread due within `ms` from now has fired (a
// marker timer due after them fires), however long a loaded machine takes: for checks that
// something does not happen within a delay.
void RunTimersDueWithin(int ms);

// An OpenGL context can be made: on a real display (tests built with reelsmith_test DISPLAY run
// on scripts/test's Xvfb), not offscreen.
bool OpenGlAvailable();

// The run gave this test a real display (REELSMITH_TEST_DISPLAY, set by scripts/test).
bool HasTestDisplay();

// A FIFO put in the place of the file at `path` (renamed over it), as another account may put
// one in a folder it can write. Nothing of the program must wait on it: HasReader() tells
// whether something holds it open for reading, or waits in opening it. Such a reader is let go
// when it is asked and when the FIFO object goes (it reads the end of the FIFO), so that a test
// of a fault fails instead of hanging.
class FifoInPlace
{
public:
    explicit FifoInPlace(const QString& path);
    ~FifoInPlace();
    FifoInPlace(const FifoInPlace&) = delete;
    FifoInPlace& operator=(const FifoInPlace&) = delete;

    bool Made() const { return m_made; }
    bool HasReader() const;

private:
    QByteArray m_path;
    bool m_made = false;
};

} // namespace Velmora::Test

// Skips a test that needs OpenGL where the run has no display for it (ctest run by hand,
// offscreen); where scripts/test gave it one, no OpenGL there fails the test.
#define SKIP_WITHOUT_OPENGL()                                                                                \
    do {                                                                                                     \
        if (!::Velmora::Test::OpenGlAvailable()) {                                                           \
            if (::Velmora::Test::HasTestDisplay())                                                           \
                FAIL() << "no OpenGL on the test display";                                                   \
            GTEST_SKIP() << "no OpenGL offscreen (scripts/test runs this on a display)";                     \
        }                                                                                                    \
    } while (false)

// Skips a test that runs the two-pass stabiliser's measuring pass under a sanitizer. The
// stabiliser library's SSE2 block compares (on its OpenMP threads too) read up to a few hundred
// bytes before the start of a picture buffer. The sanitizers' allocators put the first block of
// each size at the start of a mapped region of its own, so that read can fall on an unmapped page
// (the normal heap has mapped memory there); whether it does depends on the order of allocations.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_STABILISER_UNDER_SANITIZER()                                                                    \
    GTEST_SKIP() << "the stabiliser library reads outside its picture under the sanitizers"
#else
#define SKIP_STABILISER_UNDER_SANITIZER() static_cast<void>(0)
#endif
