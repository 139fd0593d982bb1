/*
 * Checks the two guards for local sockets: that the peer of a connection belongs to the same user,
 * and that a folder is private to its owner (mode 0700) or refused.
 */
#include "ProgramToolbox/LocalSockets.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Velmora::App::EnsurePrivateFolder;
using Velmora::App::PeerIsSameUser;

TEST(LocalSockets, PeerOfOwnSocketPairIsSameUserAndABadDescriptorIsNot)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(PeerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_FALSE(PeerIsSameUser(pair[0])) << "a closed descriptor cannot be vouched for";
    EXPECT_FALSE(PeerIsSameUser(-1));
}

// Uses lstat, so a link is not followed. Only the permission bits are kept.
mode_t ModeOf(const QString& path)
{
    struct stat info
    {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

TEST(LocalSockets, PrivateFolderIsMadeOrNarrowedAndLinksOrFilesAreRefused)
{
    const QString base = Velmora::Test::RunFolder() + "/private-folders";
    // Clears what an earlier run left, so that "fresh" really has to be made.
    QDir(base).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(base));

    const QString fresh = base + "/fresh";
    EXPECT_TRUE(EnsurePrivateFolder(fresh));
    EXPECT_EQ(ModeOf(fresh), 0700u);

    const QString wide = base + "/wide";
    // The umask narrows what mkdir sets, so the wide mode is set by chmod afterwards.
    ASSERT_TRUE(QDir().mkdir(wide));
    ::chmod(QFile::encodeName(wide).constData(), 0777);
    EXPECT_TRUE(EnsurePrivateFolder(wide));
    EXPECT_EQ(ModeOf(wide), 0700u);

    // The target was accepted just above, so only the link itself can cause the refusal.
    const QString link = base + "/link";
    ASSERT_TRUE(QFile::link(wide, link));
    EXPECT_FALSE(EnsurePrivateFolder(link)) << "a link may point anywhere";

    const QString file = base + "/file";
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(EnsurePrivateFolder(file));

    EXPECT_FALSE(EnsurePrivateFolder(base + "/missing/parent"));
}

} // namespace
