/*
 * Checks the ownership helpers: a pointer that passes its owner's constness on to the object, a
 * wrapper that refuses null, and a guard that runs an action when its scope ends. Counters held
 * outside the tested scopes show when a destructor or an action has run, and how often.
 */
#include "Velmora/Pointers.h"
#include "Velmora/ScopeExit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

namespace {

struct Part
{
    explicit Part(int* deaths)
        : deaths(deaths)
    {
    }
    // The counter belongs to the test and has to outlive the Part.
    ~Part() { ++*deaths; }
    int* deaths;
    int value = 1;
};

struct Owner
{
    explicit Owner(int* deaths)
        : impl(new Part(deaths))
    {
    }
    Velmora::PropagateConstPtr<Part, Velmora::UniquePtr> impl;
};

TEST(PropagateConstPtr, ConstnessFollowsTheOwnerAndDestructionDeletes)
{
    int deaths = 0;
    {
        Owner owner(&deaths);
        const Owner& constOwner = owner;
        // A plain pointer member would still give Part* through a const owner.
        static_assert(std::is_same<decltype(constOwner.impl.operator->()), const Part*>::value);
        static_assert(std::is_same<decltype(owner.impl.operator->()), Part*>::value);
        static_assert(std::is_same<decltype(*constOwner.impl), const Part&>::value);
        static_assert(!std::is_copy_constructible<Velmora::PropagateConstPtr<Part>>::value);
        owner.impl->value = 5;
        EXPECT_EQ(constOwner.impl->value, 5);

        // The move empties the owner's pointer without deleting. When the scope ends only moved
        // still holds the Part, so deaths goes from 0 to exactly 1.
        Velmora::PropagateConstPtr<Part> moved(std::move(owner.impl));
        EXPECT_FALSE(owner.impl);
        EXPECT_EQ(moved->value, 5);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(NotNull, RefusesNullWithThePlainLogicError)
{
    try {
        Velmora::NotNull<std::shared_ptr<int>> p{std::shared_ptr<int>()};
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "NotNull can not initialized by null");
    }
    Velmora::NotNull<std::shared_ptr<int>> p{std::make_shared<int>(3)};
    EXPECT_EQ(*p, 3);
    // A count of 1 shows that neither the wrapper nor get() keeps a second owner.
    EXPECT_EQ(p.get().use_count(), 1);
}

TEST(ScopeExit, RunsOnLeavingUnlessDismissed)
{
    int runs = 0;
    {
        auto guard = Velmora::MakeScopeExit([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    {
        auto guard = Velmora::MakeScopeExit([&] { ++runs; });
        guard.Dismiss();
    }
    EXPECT_EQ(runs, 1);
    try {
        auto guard = Velmora::MakeScopeExit([&] { ++runs; });
        // Unwinding destroys the guard before the handler is entered, which takes runs from 1 to
        // 2.
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2);
}

} // namespace
