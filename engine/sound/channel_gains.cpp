/*
 * Turns hundredths of a decibel into linear gains and lowers only the side away from the pan:
 * volume -2000 gives 0.1, and pan -2000 then takes the right to 0.01.
 */
#include "engine/sound/channel_gains.h"

#include <cmath>

namespace mirel {

ChannelGains ChannelGainsFor(int volume, int pan) {
  const double gain = std::pow(10.0, volume / 2000.0);
  ChannelGains gains = {static_cast<float>(gain), static_cast<float>(gain)};
  if (pan < 0) gains.right = static_cast<float>(gain * std::pow(10.0, pan / 2000.0));
  if (pan > 0) gains.left = static_cast<float>(gain * std::pow(10.0, -pan / 2000.0));
  return gains;
}

}  // namespace mirel
