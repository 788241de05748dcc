/*
 * Checks the per-stage lists of callbacks for a device restore, using steps that append a letter
 * to one shared string, so that the string shows their order and number. The lists outlive a test,
 * so both tests take out what they put in. The second one relies on this, because it counts a
 * stage up to its limit from empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/core/device_restore_steps.h"

using namespace mirel;

namespace {

std::string gRan;
void StepA() {
  gRan += 'a';
}
void StepB() {
  gRan += 'b';
}
// Changes the list while that list is being run, so the runner has to cope with a removal made
// from inside a step.
void StepRemovingItself() {
  gRan += 'r';
  RemoveDeviceRestoreStep(DEVICE_RESTORE_AFTER, StepRemovingItself);
}

TEST(DeviceRestoreSteps, RunInOrderOncePerStageAndGoWhenRemoved) {
  gRan.clear();
  ASSERT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_AFTER, StepB), 0);
  ASSERT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_AFTER, StepA), 0);
  ASSERT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_AFTER, StepB), 0);  // already there: runs once
  ASSERT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_BEFORE, StepA), 0);
  ASSERT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_AFTER, StepRemovingItself), 0);

  RunDeviceRestoreSteps(DEVICE_RESTORE_BEFORE);
  EXPECT_EQ(gRan, "a");
  RunDeviceRestoreSteps(DEVICE_RESTORE_AFTER);
  // StepB, StepA and the self-removing step add "bar" to the "a" already there.
  EXPECT_EQ(gRan, "abar");
  RunDeviceRestoreSteps(DEVICE_RESTORE_AFTER);  // the step that removed itself is gone
  EXPECT_EQ(gRan, "abarba");

  EXPECT_EQ(RemoveDeviceRestoreStep(DEVICE_RESTORE_AFTER, StepB), 0);
  EXPECT_EQ(RemoveDeviceRestoreStep(DEVICE_RESTORE_AFTER, StepB), -1);
  EXPECT_EQ(RemoveDeviceRestoreStep(DEVICE_RESTORE_AFTER, StepA), 0);
  EXPECT_EQ(RemoveDeviceRestoreStep(DEVICE_RESTORE_BEFORE, StepA), 0);
  gRan.clear();
  RunDeviceRestoreSteps(DEVICE_RESTORE_BEFORE);
  RunDeviceRestoreSteps(DEVICE_RESTORE_AFTER);
  EXPECT_EQ(gRan, "");
}

TEST(DeviceRestoreSteps, RefusesNullStepsBadStagesAndAFullStage) {
  EXPECT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_AFTER, nullptr), -1);
  EXPECT_EQ(AddDeviceRestoreStep(-1, StepA), -1);
  EXPECT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_STAGE_COUNT, StepA), -1);
  EXPECT_EQ(RemoveDeviceRestoreStep(DEVICE_RESTORE_STAGE_COUNT, StepA), -1);
  RunDeviceRestoreSteps(DEVICE_RESTORE_STAGE_COUNT);  // nothing to run, no crash

  // Distinct steps: lambdas without captures, made from a template index.
  using Step = void (*)(void);
  // One more than a stage holds, so that the last one has to be refused.
  Step steps[DEVICE_RESTORE_MAX_STEPS + 1];
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((steps[I] = [] { gRan += static_cast<char>('0' + I % 10); }), ...);
  }
  (std::make_index_sequence<DEVICE_RESTORE_MAX_STEPS + 1>{});
  for (int i = 0; i < DEVICE_RESTORE_MAX_STEPS; ++i)
    ASSERT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_BEFORE, steps[i]), 0);
  EXPECT_EQ(AddDeviceRestoreStep(DEVICE_RESTORE_BEFORE, steps[DEVICE_RESTORE_MAX_STEPS]), -1);
  // The refused last step is passed too; the results are ignored here.
  for (Step step : steps) RemoveDeviceRestoreStep(DEVICE_RESTORE_BEFORE, step);
}

}  // namespace
