// The division trap that keeps a decoder's division by zero on damaged data
// from ending the program.
#include <gtest/gtest.h>

#include "engine/sound/fault_trap.h"

using namespace mirel;

namespace {

volatile int gDivisor = 0;
volatile int gSink = 0;

struct Work {
  int divisor;
  volatile int steps;  // work done before and after the division
  volatile int result;
};

void Divide(void* context) {
  auto* work = static_cast<Work*>(context);
  work->steps = work->steps + 1;
  work->result = 1000 / work->divisor;
  work->steps = work->steps + 1;
}

TEST(FaultTrap, ADivisionByZeroAbandonsTheCallAndReportsIt) {
  Work work = {gDivisor, 0, -1};
  EXPECT_FALSE(RunTrappingDivideByZero(Divide, &work));
  EXPECT_EQ(work.steps, 1);
  EXPECT_EQ(work.result, -1);

  // The trap is released: the thread goes on normally, and traps again.
  Work fine = {gDivisor + 8, 0, -1};
  EXPECT_TRUE(RunTrappingDivideByZero(Divide, &fine));
  EXPECT_EQ(fine.result, 125);
  EXPECT_EQ(fine.steps, 2);
  for (int i = 0; i < 3; ++i) {
    Work again = {gDivisor, 0, -1};
    EXPECT_FALSE(RunTrappingDivideByZero(Divide, &again));
  }
}

void Nested(void* context) {
  Work inner = {gDivisor, 0, -1};
  *static_cast<bool*>(context) = RunTrappingDivideByZero(Divide, &inner);
  gSink = 1000 / gDivisor;  // the outer trap's turn
}

TEST(FaultTrap, NestedTrapsEachCatchTheirOwn) {
  bool innerResult = true;
  EXPECT_FALSE(RunTrappingDivideByZero(Nested, &innerResult));
  EXPECT_FALSE(innerResult);
}

}  // namespace
