/*
 * Always reports failure, so no converter is ever opened here.
 */
#include "sound/sound_conversion_internal.h"
int OpenMp3DirectShowConverter(SoundConverter*) {
  return -1;
}
