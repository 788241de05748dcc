// The engine lock hands itself over in arrival order and lets its holder re-enter.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_lock.h"

using namespace mirel;

namespace {

TEST(EngineLock, SameThreadReentersAndReleasesAfterMatchingLeaves) {
  EngineLockEnter();
  EngineLockEnter();
  EngineLockLeave();
  // Still held: another thread must not get in before the last leave.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    EngineLockEnter();
    entered = true;
    EngineLockLeave();
  });
  Sleep(100);
  EXPECT_FALSE(entered.load());
  EngineLockLeave();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(EngineLock, WaitingThreadsEnterInArrivalOrder) {
  EngineLockEnter();
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++) {
    threads.emplace_back([&order, i] {
      EngineLockEnter();
      order.push_back(i);  // guarded by the engine lock itself
      EngineLockLeave();
    });
    Sleep(80);  // let thread i queue up before the next one arrives
  }
  EngineLockLeave();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(EngineLock, ManyThreadsAllGetThroughAndExcludeEachOther) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int total = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; i++) {
    threads.emplace_back([&] {
      for (int k = 0; k < 200; k++) {
        EngineLockEnter();
        if (inside.fetch_add(1) != 0) overlaps++;
        total++;
        inside.fetch_sub(1);
        EngineLockLeave();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(total, 16 * 200);
}

// Taking the lock apart (as ShutdownEngine does after its last leave) waits
// for the threads that waited for it: the one the leave woke still resets
// its event and enters the guard.
TEST(EngineLock, DestroyWaitsForTheWaitersToGetThrough) {
  for (int round = 0; round < 5; round++) {
    EngineLockEnter();
    std::atomic<bool> through{false};
    std::thread waiter([&] {
      EngineLockEnter();
      Sleep(30);  // holds it a while after the hand-over
      through = true;
      EngineLockLeave();
    });
    Sleep(50);  // let it queue up
    EngineLockLeave();
    EngineLockDestroy();
    EXPECT_TRUE(through.load()) << "round " << round;
    waiter.join();
  }
  // Made again by the next user.
  EngineLockEnter();
  EngineLockLeave();
}

// A caller that still holds the lock cannot wait for its waiters: the lock is left standing.
TEST(EngineLock, DestroyByItsHolderLeavesItStanding) {
  EngineLockEnter();
  EngineLockDestroy();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    EngineLockEnter();
    entered = true;
    EngineLockLeave();
  });
  Sleep(50);
  EXPECT_FALSE(entered.load());
  EngineLockLeave();
  other.join();
  EXPECT_TRUE(entered.load());
  EngineLockDestroy();
}

}  // namespace
