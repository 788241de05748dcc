// Sound: effects played over looping music, with the music's loop point,
// volume and pan.
// Z and X play the effects; Up and Down change the music's volume, Left and
// Right its pan; Space stops or restarts it.
// Build and run: tools/build.sh example_sound, then in build/examples:
// ../../tools/wine.sh example_sound.exe
#include <cstring>

#include "mirel.h"

int main(int argc, char** argv) {
  // `--shot FILE`: draw frame 60, save it as a picture and quit (the tests use this).
  const char* shot = (argc == 3 && std::strcmp(argv[1], "--shot") == 0) ? argv[2] : nullptr;

  SetTextEncoding(TEXT_UTF8);  // this program's texts are UTF-8, as its source
  SetWindowedMode(1);
  SetWindowTitle("Mirel example: sound");
  if (StartEngine() == -1) return 1;
  SelectDrawTarget(DRAW_TARGET_BACK);
  int font = CreateFontHandle("ＭＳ ゴシック", 18, FONT_DEFAULT, FONT_TYPE_ANTIALIAS, FONT_DEFAULT, FONT_DEFAULT, 0,
                              FONT_DEFAULT);

  // WAV, Ogg Vorbis and MP3 load the same way. Long sounds are streamed.
  int shout = LoadSoundHandle("file/shout.wav");
  int fire = LoadSoundHandle("file/fire.mp3");
  int music = LoadSoundHandle("file/music.mp3");
  if (shout == -1 || fire == -1 || music == -1) {
    WriteLogLine("sound example: a sound did not load");
  } else {
    WriteLogLine("sound example: loaded shout.wav, fire.mp3 and music.mp3");
  }

  // The music's introduction plays once; each loop starts again 4091 ms in.
  const int loopStart = 4091;
  SetSoundLoopStart(loopStart, music);
  PlaySoundHandle(music, PLAY_LOOP);
  PlaySoundHandle(shout, PLAY_BACK);  // PLAY_BACK returns at once; PLAY_NORMAL would wait
  if (IsSoundPlaying(music) == 1 && IsSoundPlaying(shout) == 1) WriteLogLine("sound example: playing music and shout");

  int volume = 0, pan = 0;  // hundredths of a decibel (0 is full); -10000 left .. 10000 right
  uint8_t keys[256] = {}, before[256] = {};
  unsigned int white = MakeColor(255, 255, 255), grey = MakeColor(80, 80, 80), green = MakeColor(80, 220, 120);

  for (int frame = 0; PumpMessages() == 0; frame++) {
    ClearDrawTarget();
    std::memcpy(before, keys, sizeof keys);
    ReadAllKeyStates(keys);
    auto pressed = [&](int key) { return keys[key] && !before[key]; };  // down this frame, up the last

    if (pressed(KEY_Z)) PlaySoundHandle(shout, PLAY_BACK);
    if (pressed(KEY_X)) PlaySoundHandle(fire, PLAY_BACK);
    if (pressed(KEY_SPACE)) {
      if (IsSoundPlaying(music) == 1) {
        StopSoundHandle(music);
      } else {
        PlaySoundHandle(music, PLAY_LOOP, 0);  // restart 0: go on from where it stopped
      }
    }
    if (keys[KEY_UP] && volume < 0) volume += 50;
    if (keys[KEY_DOWN] && volume > -3000) volume -= 50;
    if (keys[KEY_LEFT] && pan > -SOUND_PAN_MAX) pan -= 200;
    if (keys[KEY_RIGHT] && pan < SOUND_PAN_MAX) pan += 200;
    SetSoundVolume(music, volume);
    SetSoundPan(music, pan);

    DrawTextWithFont(20, 20, "Z: shout   X: fire   Space: music on/off", white, font);
    DrawTextWithFont(20, 44, "Up/Down: volume   Left/Right: pan", white, font);
    DrawFormattedTextWithFont(20, 100, white, font, "music: %s, %d ms long, loops from %d ms",
                              IsSoundPlaying(music) == 1 ? "playing" : "stopped", GetSoundLength(music), loopStart);

    // Volume: -30 dB .. 0 dB as a bar; pan as a marker between left and right.
    DrawFormattedTextWithFont(20, 150, white, font, "volume %d.%02d dB", volume / 100, -volume % 100);
    DrawBoxShape(200, 152, 500, 168, grey);
    DrawBoxShape(200, 152, 200 + (volume + 3000) / 10, 168, green);
    DrawFormattedTextWithFont(20, 190, white, font, "pan %d", pan);
    DrawBoxShape(200, 192, 500, 208, grey);
    DrawBoxShape(347 + pan * 150 / SOUND_PAN_MAX, 188, 353 + pan * 150 / SOUND_PAN_MAX, 212, green);
    DrawTextWithFont(180, 214, "L", white, font);
    DrawTextWithFont(506, 214, "R", white, font);

    if (shot && frame == 60) {
      SaveScreenshot(shot);
      break;
    }
    PresentFrame();
  }
  ShutdownEngine();
  return 0;
}
