// The steps that run when the graphics device is rebuilt (after a loss, a
// desktop change or a new screen mode). The subsystems that keep things on
// the device (fonts, the game's own callbacks) register a step; graphics runs
// every step of a stage in the order they were added: BEFORE while the old
// device still exists, AFTER once the new one is ready and textures are back.
#pragma once

namespace mirel {

enum : int { DEVICE_RESTORE_BEFORE = 0, DEVICE_RESTORE_AFTER = 1, DEVICE_RESTORE_STAGE_COUNT = 2 };

constexpr int DEVICE_RESTORE_MAX_STEPS = 16;

// 0; -1 for a null step, a stage out of range or a full stage. A step added
// twice to one stage runs once.
int AddDeviceRestoreStep(int stage, void (*step)(void));
// 0; -1 when the step is not in that stage.
int RemoveDeviceRestoreStep(int stage, void (*step)(void));
void RunDeviceRestoreSteps(int stage);

}  // namespace mirel
