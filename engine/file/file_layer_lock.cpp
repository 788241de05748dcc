/*
 * Hands out one mutex, created on the first call.
 */
#include "engine/file/file_layer_lock.h"

namespace mirel {

std::mutex& FileLayerLock(void) {
  static std::mutex lock;
  return lock;
}

}  // namespace mirel
