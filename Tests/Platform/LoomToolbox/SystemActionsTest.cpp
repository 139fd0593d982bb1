#include "LoomToolbox/SystemActions.h"

#include <gtest/gtest.h>

using Velmora::Util::DesktopSystemActions;

TEST(SystemActions, AutostartEntryQuotesEveryArgumentOfItsExecKey)
{
    struct Case
    {
        QString program;
        QStringList arguments;
        QString exec;
    };
    const Case cases[] = {
        {"/opt/Reelsmith/Reelsmith",
         {"--watch-folder"},
         R"(Exec="/opt/Reelsmith/Reelsmith" "--watch-folder")"},
        {"/home/a b/Reel smith", {}, R"(Exec="/home/a b/Reel smith")"},
        // Reserved characters of the quoting, then the string escape of the backslash, then '%'.
        {R"(/x/"q"$HOME`id`\n%f)", {}, R"(Exec="/x/\\"q\\"\\$HOME\\`id\\`\\\\n%%f")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        const QString text = DesktopSystemActions::AutostartEntryText("Reelsmith", c.program, c.arguments);
        EXPECT_TRUE(text.split('\n').contains(c.exec)) << text.toStdString();
    }
    // A line break would start a new key: such an entry is not written.
    EXPECT_TRUE(DesktopSystemActions::AutostartEntryText("R", "/x/a\nExec=/bin/evil", {}).isEmpty());
    EXPECT_TRUE(DesktopSystemActions::AutostartEntryText("R", "/x/a", {"b\rc"}).isEmpty());
    // A name with a line break cannot add keys either.
    EXPECT_FALSE(
        DesktopSystemActions::AutostartEntryText("R\nExec=/bin/evil", "/x/a", {}).contains("\nExec=/bin"));
}
