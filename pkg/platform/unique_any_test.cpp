#include "pkg/platform/unique_any.h"

#include <gtest/gtest.h>

#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillet::platform {
namespace {

// Resources are numbers: 0 is "none", a negative number is a failure value
// that was never opened (like INVALID_HANDLE_VALUE beside nullptr), and every
// close is counted per number.
std::map<int, int> g_closes;

struct FakeTraits {
    using Type = int;
    static Type None() { return 0; }
    static bool Valid(Type r) { return r > 0; }
    static void Close(Type r);
};
using Fake = UniqueAny<FakeTraits>;

// While set, Close looks at this owner from inside the close.
Fake* g_watched = nullptr;
std::vector<int> g_seenDuringClose;

void FakeTraits::Close(Type r) {
    ++g_closes[r];
    if (g_watched) {
        g_seenDuringClose.push_back(g_watched->Get());
        // A close that reaches its owner again, as a callback might.
        g_watched->Reset();
    }
}

// A move-only owner: a copy would close the same resource twice.
static_assert(!std::is_copy_constructible_v<Fake> && !std::is_copy_assignable_v<Fake>);
static_assert(std::is_nothrow_move_constructible_v<Fake> &&
              std::is_nothrow_move_assignable_v<Fake>);

class UniqueAnyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_closes.clear();
        g_watched = nullptr;
        g_seenDuringClose.clear();
    }
    void TearDown() override { g_watched = nullptr; }
    // Every resource closed exactly once, and nothing else.
    static void ExpectClosedOnce(std::vector<int> resources) {
        std::map<int, int> want;
        for (int r : resources) want[r] = 1;
        EXPECT_EQ(g_closes, want);
    }
};

TEST_F(UniqueAnyTest, ClosesWhatItHoldsOnceWhenDestroyed) {
    { const Fake empty; }
    ExpectClosedOnce({});
    {
        const Fake held(7);
        EXPECT_TRUE(held.Valid());
        EXPECT_TRUE(static_cast<bool>(held));
        EXPECT_EQ(held.Get(), 7);
        ExpectClosedOnce({});
    }
    ExpectClosedOnce({7});
}

TEST_F(UniqueAnyTest, FailureValuesAreHeldButNeverClosed) {
    {
        Fake failed(-1);
        EXPECT_FALSE(failed.Valid());
        EXPECT_FALSE(static_cast<bool>(failed));
        EXPECT_EQ(failed.Get(), -1);
        failed.Reset(3);  // the failure value is replaced without a close
        ExpectClosedOnce({});
        failed.Reset(-2);  // a real resource replaced by a failure value is closed
        ExpectClosedOnce({3});
    }
    ExpectClosedOnce({3});
}

TEST_F(UniqueAnyTest, MovingHandsOverWithoutClosing) {
    {
        Fake a(1);
        Fake b(std::move(a));
        EXPECT_EQ(a.Get(), 0);  // the moved-from owner is empty
        EXPECT_FALSE(a.Valid());
        EXPECT_EQ(b.Get(), 1);
        ExpectClosedOnce({});

        Fake c(2);
        c = std::move(b);  // c's own resource goes, b's is kept
        ExpectClosedOnce({2});
        EXPECT_EQ(c.Get(), 1);
        EXPECT_FALSE(b.Valid());

        Fake& alias = c;
        c = std::move(alias);  // a move onto itself keeps the resource
        EXPECT_EQ(c.Get(), 1);
        ExpectClosedOnce({2});
    }
    // a, b and c all ended: 1 closed once by its last owner.
    ExpectClosedOnce({1, 2});
}

TEST_F(UniqueAnyTest, ResetAndPutCloseWhatWasHeldFirst) {
    Fake owner(1);
    owner.Reset(2);
    ExpectClosedOnce({1});
    EXPECT_EQ(owner.Get(), 2);

    int* out = owner.Put();
    ExpectClosedOnce({1, 2});
    EXPECT_EQ(*out, 0);  // an out-parameter starts empty
    *out = 3;            // what the callee writes is owned
    EXPECT_EQ(owner.Get(), 3);

    owner.Reset();
    ExpectClosedOnce({1, 2, 3});
    EXPECT_FALSE(owner.Valid());
    owner.Reset();  // nothing left to close
    ExpectClosedOnce({1, 2, 3});
}

TEST_F(UniqueAnyTest, ReleaseGivesUpOwnershipWithoutClosing) {
    int given = 0;
    {
        Fake owner(5);
        given = owner.Release();
        EXPECT_FALSE(owner.Valid());
    }
    EXPECT_EQ(given, 5);
    ExpectClosedOnce({});
    // The caller owns it now: a new owner closes it once.
    { const Fake again(given); }
    ExpectClosedOnce({5});
}

TEST_F(UniqueAnyTest, AnOwnerNoLongerHoldsWhatItIsClosing) {
    {
        Fake owner(4);
        g_watched = &owner;
        owner.Reset(6);
        // The close of 4 found 6 in the owner, and its Reset closed 6; that
        // close found the owner empty. Nothing was closed twice.
        EXPECT_EQ(g_seenDuringClose, std::vector<int>({6, 0}));
        ExpectClosedOnce({4, 6});
        EXPECT_FALSE(owner.Valid());
        g_seenDuringClose.clear();

        owner.Reset(8);
        ExpectClosedOnce({4, 6});
    }  // the destructor's close of 8 finds the owner empty
    EXPECT_EQ(g_seenDuringClose, std::vector<int>({0}));
    ExpectClosedOnce({4, 6, 8});
}

// A library's object freed by its own function.
struct Object {
    int frees = 0;
};
void FreeObject(Object* o) {
    ++o->frees;
}

TEST(FreedPointerTraitsTest, FreesTheObjectOnceThroughTheLibrarysFunction) {
    Object first, second;
    {
        UniqueAny<FreedPointerTraits<Object, &FreeObject>> owner(&first);
        UniqueAny<FreedPointerTraits<Object, &FreeObject>> moved(std::move(owner));
        EXPECT_EQ(first.frees, 0);
        moved.Reset(&second);
        EXPECT_EQ(first.frees, 1);
        EXPECT_EQ(second.frees, 0);
        const UniqueAny<FreedPointerTraits<Object, &FreeObject>> none(nullptr);
        EXPECT_FALSE(none.Valid());
    }
    EXPECT_EQ(first.frees, 1);
    EXPECT_EQ(second.frees, 1);
}

// A call owed on exit: Type bool, true while owed.
int g_calls = 0;
struct CallTraits {
    using Type = bool;
    static Type None() { return false; }
    static bool Valid(Type owed) { return owed; }
    static void Close(Type) { ++g_calls; }
};

TEST(UniqueCallTest, TheOwedCallIsMadeOnceAndOnlyWhenOwed) {
    g_calls = 0;
    { const UniqueAny<CallTraits> notOwed(false); }
    EXPECT_EQ(g_calls, 0);
    {
        UniqueAny<CallTraits> owed(true);
        UniqueAny<CallTraits> moved(std::move(owed));
        EXPECT_EQ(g_calls, 0);
    }
    EXPECT_EQ(g_calls, 1);
    {
        UniqueAny<CallTraits> owed(true);
        (void)owed.Release();  // the test: a released call is never made
    }
    EXPECT_EQ(g_calls, 1);
}

// A struct that owns a counted resource, emptied by Init and cleared in place.
struct Slot {
    int resource;
};
std::map<int, int> g_cleared;
int g_inits = 0;
struct SlotTraits;
// While set, Clear looks at this owner from inside the clear.
const UniqueStruct<SlotTraits>* g_watchedSlot = nullptr;
std::vector<int> g_seenDuringClear;
struct SlotTraits {
    using Type = Slot;
    static void Init(Type* s) {
        ++g_inits;
        s->resource = 0;
    }
    static void Clear(Type* s);
};
using OwnedSlot = UniqueStruct<SlotTraits>;
static_assert(!std::is_copy_constructible_v<OwnedSlot> && !std::is_move_constructible_v<OwnedSlot>);

void SlotTraits::Clear(Type* s) {
    if (s->resource != 0) ++g_cleared[s->resource];
    if (g_watchedSlot) g_seenDuringClear.push_back(g_watchedSlot->Get().resource);
    s->resource = 0;
}

class UniqueStructTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_cleared.clear();
        g_inits = 0;
        g_watchedSlot = nullptr;
        g_seenDuringClear.clear();
    }
    void TearDown() override { g_watchedSlot = nullptr; }
};

TEST_F(UniqueStructTest, StartsEmptyAndClearsWhatItHoldsOnce) {
    {
        OwnedSlot slot;
        EXPECT_EQ(g_inits, 1);
        EXPECT_EQ(slot.Get().resource, 0);
        slot.Put()->resource = 1;
        EXPECT_EQ(slot.Get().resource, 1);
        EXPECT_TRUE(g_cleared.empty());

        Slot* out = slot.Put();  // clears 1, then starts empty for the callee
        EXPECT_EQ(g_cleared, (std::map<int, int>{{1, 1}}));
        EXPECT_EQ(out->resource, 0);
        out->resource = 2;

        slot.Reset();
        EXPECT_EQ(slot.Get().resource, 0);
        slot.Reset();  // nothing left to clear
        EXPECT_EQ(g_cleared, (std::map<int, int>{{1, 1}, {2, 1}}));
        slot.Put()->resource = 3;
    }
    EXPECT_EQ(g_cleared, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
}

TEST_F(UniqueStructTest, TheStructIsEmptyWhileWhatItHeldIsCleared) {
    OwnedSlot slot;
    slot.Put()->resource = 5;
    g_watchedSlot = &slot;
    slot.Reset();
    EXPECT_EQ(g_seenDuringClear, std::vector<int>({0}));
    EXPECT_EQ(g_cleared, (std::map<int, int>{{5, 1}}));
}

}  // namespace
}  // namespace quillet::platform
