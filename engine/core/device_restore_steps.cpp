/*
 * Keeps one fixed-size, ordered list of function pointers per stage; adding appends, removing
 * closes the gap, and running calls them in list order.
 */
#include "engine/core/device_restore_steps.h"

namespace mirel {

namespace {

struct StepList {
  void (*steps[DEVICE_RESTORE_MAX_STEPS])(void);
  int count;
};

StepList gStages[DEVICE_RESTORE_STAGE_COUNT] = {};

bool ValidStage(int stage) {
  return stage >= 0 && stage < DEVICE_RESTORE_STAGE_COUNT;
}

}  // namespace

int AddDeviceRestoreStep(int stage, void (*step)(void)) {
  if (step == nullptr || !ValidStage(stage)) return -1;
  StepList& list = gStages[stage];
  for (int i = 0; i < list.count; ++i)
    if (list.steps[i] == step) return 0;
  // Checked after the duplicate search, so adding a step already present in a full stage still
  // returns 0.
  if (list.count == DEVICE_RESTORE_MAX_STEPS) return -1;
  list.steps[list.count++] = step;
  return 0;
}

int RemoveDeviceRestoreStep(int stage, void (*step)(void)) {
  if (!ValidStage(stage)) return -1;
  StepList& list = gStages[stage];
  for (int i = 0; i < list.count; ++i) {
    if (list.steps[i] != step) continue;
    // Shifts later steps down to keep their order: removing B from A, B, C leaves A, C.
    for (int j = i + 1; j < list.count; ++j) list.steps[j - 1] = list.steps[j];
    list.count--;
    return 0;
  }
  return -1;
}

void RunDeviceRestoreSteps(int stage) {
  if (!ValidStage(stage)) return;
  // A step may remove itself while it runs: walk a copy.
  const StepList list = gStages[stage];
  // A step removed by an earlier one still runs in this pass.
  for (int i = 0; i < list.count; ++i) list.steps[i]();
}

}  // namespace mirel
