#pragma once
// Which threads may touch a piece of state that one owner keeps (the transcoder model's items):
// the owner's own threads join it; any other thread works on immutable copies and posts its
// results to the owner. The check is for tests: with REELSMITH_OWNER_CHECKS=1 in the environment
// (the tests' main sets it) a touch from another thread is logged with the thread's name and ends
// the process; without it nothing is checked.
//
// Usage:
//     ItemOwner::Join(this);                      // on each of the owner's threads
//     if (!ItemOwner::IsOwnThread(owner)) ItemOwner::ReportForeignTouch(owner, uid);
//
// Threads: any; what a thread joined is kept per thread.

namespace Velmora::ItemOwner {

// Whether touches are checked in this process.
bool ChecksOn();
// The calling thread counts as one of `owner`'s threads from now on (until Leave).
void Join(const void* owner);
void Leave(const void* owner);
bool IsOwnThread(const void* owner);
// Logs the touch of item `uid` from a thread `owner` does not count and ends the process.
[[noreturn]] void ReportForeignTouch(const void* owner, unsigned int uid);

// Joins the calling thread to `owner` for the life of the scope (a test standing in for one of
// the owner's threads).
class Scope
{
public:
    explicit Scope(const void* owner)
        : m_owner(owner)
    {
        Join(owner);
    }
    ~Scope() { Leave(m_owner); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const void* m_owner;
};

} // namespace Velmora::ItemOwner
