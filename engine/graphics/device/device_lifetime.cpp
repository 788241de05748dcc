// The device-lifetime list (see device_lifetime.h).
#include "engine/graphics/device/device_lifetime.h"

namespace mirel {

namespace {

// Holds one pair of function pointers per rank in a static table that starts empty; registration
// fills or empties a slot, and the two walks call whatever the slots then hold.
DeviceResourceOwner gOwners[DEVICE_OWNER_RANK_COUNT] = {};

bool ValidRank(int rank) {
  // The count itself is refused: with nine ranks, 8 passes and 9 would index past the table.
  return rank >= 0 && rank < DEVICE_OWNER_RANK_COUNT;
}

}  // namespace

int SetDeviceResourceOwner(int rank, const DeviceResourceOwner& owner) {
  if (!ValidRank(rank)) return -1;
  gOwners[rank] = owner;
  return 0;
}

int ClearDeviceResourceOwner(int rank) {
  if (!ValidRank(rank)) return -1;
  gOwners[rank] = DeviceResourceOwner{};
  return 0;
}

void ReleaseDeviceResources(void) {
  for (int rank = DEVICE_OWNER_RANK_COUNT - 1; rank >= 0; --rank) {
    // Copied: a step may empty its own rank while it runs.
    const DeviceResourceOwner owner = gOwners[rank];
    if (owner.releaseBeforeReset) owner.releaseBeforeReset();
  }
}

void MakeDeviceResourcesAgain(const DeviceRebuild& rebuild) {
  for (int rank = 0; rank < DEVICE_OWNER_RANK_COUNT; ++rank) {
    // Read only on arrival, so an owner registered by an earlier step into a later rank still runs
    // in this pass.
    const DeviceResourceOwner owner = gOwners[rank];
    if (owner.makeAgainAfterReset) owner.makeAgainAfterReset(rebuild);
  }
}

}  // namespace mirel
