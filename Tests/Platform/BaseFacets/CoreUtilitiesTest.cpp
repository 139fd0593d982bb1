/*
 * Exercises small process-level helpers one by one: log levels, usable cores, heap trimming,
 * versions, MD5, intrusive reference counts and per-thread scope descriptions. The tests share no
 * objects, but several touch state of the whole process or thread, such as environment variables,
 * CPU affinity and resident memory. Those either put that state back or confine it to a thread of
 * their own, so the order of the tests does not matter.
 */
#include "BaseFacets/AutoreleasePool.h"
#include "BaseFacets/IdleHeapTrim.h"
#include "BaseFacets/Logging.h"
#include "BaseFacets/Md5.h"
#include "BaseFacets/RefCount.h"
#include "BaseFacets/StackDebugInfo.h"
#include "BaseFacets/ThreadName.h"
#include "BaseFacets/Version.h"
#include "VelmoraStreams/DataStreams.h"

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

TEST(Logging, LevelsAndEnvironment)
{
    using namespace Velmora::Logging;
    SetLogLevel(4000);
    SetLogBufLevel(-1);
    EXPECT_EQ(GetLogLevel(), 4000);
    EXPECT_EQ(GetLogBufLevel(), -1);

    ::unsetenv("GLOG_v");
    ::unsetenv("GLOG_logbuflevel");
    EXPECT_FALSE(ResetLogLevelToEnvironment());
    EXPECT_FALSE(ResetLogBufLevelToEnvironment());
    EXPECT_EQ(GetLogLevel(), 4000) << "no environment value: nothing changes";

    ::setenv("GLOG_v", "junk", 1);
    // A value that is not a number is reported like a missing one.
    EXPECT_FALSE(ResetLogLevelToEnvironment());
    ::setenv("GLOG_v", "2", 1);
    ::setenv("GLOG_logbuflevel", "1", 1);
    EXPECT_TRUE(ResetLogLevelToEnvironment());
    EXPECT_TRUE(ResetLogBufLevelToEnvironment());
    EXPECT_EQ(GetLogLevel(), 2);
    EXPECT_EQ(GetLogBufLevel(), 1);
    ::unsetenv("GLOG_v");
    ::unsetenv("GLOG_logbuflevel");
    // Levels and variables outlive this test within the process, so both are cleared for whatever
    // runs next.
    SetLogLevel(0);
    SetLogBufLevel(0);
}

// The cores counted are those the thread may run on: a thread pinned to one core counts one,
// whatever the machine has.
TEST(UsableCoreCount, FollowsTheAffinity)
{
    // Affinity set with pid 0 applies to the calling thread, so a short-lived thread is pinned and
    // the test runner keeps its own cores.
    std::thread([] {
        cpu_set_t all;
        CPU_ZERO(&all);
        ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
        EXPECT_EQ(Velmora::Core::UsableCoreCount(), CPU_COUNT(&all));
        int first = 0;
        // Ends without a bound check because a mask read successfully holds at least one core.
        // Taking the first allowed core, not core 0, matters where the process is already
        // restricted.
        while (!CPU_ISSET(first, &all))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        EXPECT_EQ(Velmora::Core::UsableCoreCount(), 1);
    }).join();
}

// Resident memory of this process in KB. The second field of statm counts resident pages; with
// 4096-byte pages each adds 4 KB. Gives 0 if the file cannot be read.
long ResidentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(IdleHeapTrim, ReturnsFreedHeapPagesToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
#endif
    // 64 MB in small blocks, all freed but the last, which keeps the freed ones inside the heap
    // (the allocator gives back only a free end of the heap by itself).
    std::vector<void*> blocks(16384);
    for (void*& block : blocks) {
        block = std::malloc(4000);
        // Writing to the block makes its pages resident; untouched memory would not show up in the
        // measurement.
        std::memset(block, 1, 4000);
    }
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        std::free(blocks[i]);
    // Measured after the frees, so the drop below comes from the trim and not from free itself.
    // About 64000 KB were allocated and half of that, 32768 KB, must go, which leaves room for
    // pages the allocator keeps.
    const long held = ResidentKb();
    Velmora::Core::IdleHeapTrim::ReturnFreeHeap();
    EXPECT_LT(ResidentKb(), held - 32 * 1024);
    std::free(blocks.back());
}

TEST(Version, ParseAndCompare)
{
    using Velmora::Core::Version;
    using Velmora::Core::Util::VersionFromString;
    EXPECT_EQ(VersionFromString("1.2.3.4", "."), (Version{1, 2, 3, 4}));
    EXPECT_EQ(VersionFromString("10", ".").Parts(), (std::vector<std::uint32_t>{10}));
    // A part that is not a number counts as 0 and keeps its place, so the 5 stays third.
    EXPECT_EQ(VersionFromString("2.x.5", ".").Parts(), (std::vector<std::uint32_t>{2, 0, 5}));
    EXPECT_EQ(VersionFromString("3-1", "-"), (Version{3, 1}));
    // Too large for 32 bits: the part stops at the maximum instead of wrapping around.
    EXPECT_EQ(VersionFromString("99999999999", ".").Major(), 4294967295u);
    EXPECT_TRUE(VersionFromString("", ".").IsEmpty());
    // Missing trailing parts compare as zeros.
    EXPECT_EQ(Version({1, 2}), Version({1, 2, 0}));
    // Parts compare as numbers: 2 is below 10, though as text it would sort after it.
    EXPECT_LT(Version({1, 2}), Version({1, 10}));
    EXPECT_GT(Version({2}), Version({1, 99, 99}));
    EXPECT_EQ(Version({1, 2, 3}).ToString(), "1.2.3");
}

TEST(Md5, KnownDigestsUpperCase)
{
    using Velmora::Core::DataInputString;
    using Velmora::Core::MD5Generate;
    EXPECT_EQ(MD5Generate(DataInputString::Create(""), ""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(MD5Generate(DataInputString::Create("abc"), ""), "900150983CD24FB0D6963F7D28E17F72");
    // The second argument is hashed after the stream's data, so "ab" and "c" give the digest of
    // "abc".
    EXPECT_EQ(MD5Generate(DataInputString::Create("ab"), "c"), "900150983CD24FB0D6963F7D28E17F72");
}

// Reports its own destruction by raising a counter that it does not own and that must outlive it.
// The protected destructor leaves deletion to the reference count.
class Counted : public Velmora::RefCounted<>
{
public:
    explicit Counted(int* deaths)
        : m_deaths(deaths)
    {
    }

protected:
    ~Counted() override { ++*m_deaths; }

private:
    int* m_deaths;
};

TEST(RefCount, IntrusivePtrFromManyThreadsDeletesOnce)
{
    int deaths = 0;
    {
        boost::intrusive_ptr<Counted> p(new Counted(&deaths));
        std::vector<std::thread> threads;
        // Each thread captures its own reference to the object, then takes and drops two more per
        // round, so the count is changed concurrently. A lost update would show as a wrong final
        // count or an early deletion.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([p] {
                for (int i = 0; i < 10000; ++i) {
                    boost::intrusive_ptr<Counted> copy = p;
                    boost::intrusive_ptr<const Counted> constCopy = copy;
                }
            });
        for (auto& t : threads)
            t.join();
        // The joined threads have released their captured references, which leaves only p.
        EXPECT_EQ(p->GetRefCount(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(StackDebugInfo, ScopesNestPerThread)
{
    const Velmora::Core::AutoreleasePool pool; // does nothing here; must build
    (void)pool;
    {
        Velmora::Core::StackDebugInfo::Descr outer("main.cpp", "main");
        {
            Velmora::Core::StackDebugInfo::Descr inner("x.cpp", "Run");
            // Outermost scope first, one line for each, as function and then file in brackets.
            EXPECT_EQ(Velmora::Core::StackDebugInfo::Current(), "main (main.cpp)\nRun (x.cpp)\n");
            // A new thread starts with no scopes, even while its creator is inside two.
            std::thread([] { EXPECT_EQ(Velmora::Core::StackDebugInfo::Current(), ""); }).join();
        }
        EXPECT_EQ(Velmora::Core::StackDebugInfo::Current(), "main (main.cpp)\n");
    }
    EXPECT_EQ(Velmora::Core::StackDebugInfo::Current(), "");
}

} // namespace
