// The file layer's lock: it guards the open-file table, the archive table
// and the last-archive shortcut during opens, closes and searches. It sits
// below both tables, so that neither needs the other's header for it.
#pragma once

#include <mutex>

namespace mirel {

std::mutex& FileLayerLock(void);

}  // namespace mirel
