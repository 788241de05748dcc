// Volume and pan as the two channel gains of an output that has no volume or
// pan of its own (XAudio2 source voices). Volume is in hundredths of a
// decibel (-10000 .. 0), pan from -10000 (left only) to 10000 (right only):
// the far side is turned down by |pan| hundredths of a decibel.
#pragma once

namespace mirel {

struct ChannelGains {
  float left;
  float right;
};

ChannelGains ChannelGainsFor(int volume, int pan);

}  // namespace mirel
