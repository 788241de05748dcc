// Vertices to the device: the frame's scene opened once and closed before
// the target changes or the frame is shown, and one DrawPrimitiveUP per
// submission with the FVF set through the state cache.
#pragma once

#include <d3d9.h>

namespace mirel {

// Opens the frame's scene unless it is open: true when it was opened now,
// false when it was open already or there is no device.
bool DeviceBeginScene(void);
// Closes the open scene, if any.
void DeviceEndScene(void);
// Draws primitiveCount primitives of `vertices` (stride bytes each, FVF
// `fvf`) from system memory, opening the scene if need be. 0, or -1 without a device.
int DeviceDrawPrimitives(D3DPRIMITIVETYPE primitive, int primitiveCount, DWORD fvf, const void* vertices, int stride);

}  // namespace mirel
