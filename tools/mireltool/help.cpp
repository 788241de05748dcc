// The help texts of mireltool's commands, kept in one table so the usage list,
// the command list and each command's page say the same thing.
#include "tools/mireltool/help.h"

#include <iterator>

namespace {

// The order here is the order of both the usage lines and the command list. Each command in
// main.cpp's kCommands needs an entry with the same name, because main dereferences what
// FindCommandHelp returns. CommandHelpText sets the style of the texts: it adds the full stop
// after a summary, so summaries carry none, and it puts "Example:" straight after the details, so
// these must end in a newline.
const CommandHelp kHelp[] = {
    {"pack", "pack FOLDER ARCHIVE [--version N] [--key STRING]", "pack a folder into an MRA archive",
     "Packs every file and folder under FOLDER into the archive file ARCHIVE, in a\n"
     "fixed order, so the same folder always gives the same archive. Names must be\n"
     "writable in code page 932. A game reads the archive in place of the folder.\n"
     "Options:\n"
     "  --version N    archive format version, 0 to 5 (default 5); from version 2\n"
     "                 a file is compressed when that makes it smaller\n"
     "  --key STRING   the key the archive is scrambled with (default: the engine's\n"
     "                 own); the game passes the same string to SetArchiveKey\n",
     "mireltool pack file\\picture picture.mra --key secret"},
    {"list", "list ARCHIVE [--key STRING]", "list an archive's files: path, size, stored size",
     "Prints one line per file in ARCHIVE: its path, its size and the bytes it\n"
     "takes in the archive, separated by tabs.\n"
     "Options:\n"
     "  --key STRING   the key the archive was packed with\n",
     "mireltool list picture.mra --key secret"},
    {"unpack", "unpack ARCHIVE FOLDER [--key STRING]", "extract every file of an archive into a folder",
     "Writes every file and folder of ARCHIVE under FOLDER (made when missing),\n"
     "with their times; names that would leave FOLDER are refused.\n"
     "Options:\n"
     "  --key STRING   the key the archive was packed with\n",
     "mireltool unpack picture.mra out --key secret"},
    {"image", "image FILE [--out OUT.bmp] [--key STRING]", "decode a picture, print its size and layout",
     "Loads a picture (BMP, JPEG, PNG, TGA, DDS) as the engine does, through its\n"
     "file layer (a path inside an archive works too), and prints its size, pixel\n"
     "layout, colour masks and mip levels.\n"
     "Options:\n"
     "  --out OUT.bmp  also write the decoded pixels as a 32-bit BMP with alpha\n"
     "  --key STRING   the key of the archive the file is read from (as the game's\n"
     "                 SetArchiveKey)\n",
     "mireltool image file\\picture\\player.png --out player.bmp --key secret"},
    {"sound", "sound FILE [--out OUT.wav] [--key STRING]", "decode a sound, print its format and length",
     "Decodes a sound (WAV, Ogg Vorbis, MP3) as the engine does, through its file\n"
     "layer (a path inside an archive works too), and prints the decoder, the PCM\n"
     "format and the length in samples.\n"
     "Options:\n"
     "  --out OUT.wav  also write the decoded sound as a WAV file\n"
     "  --key STRING   the key of the archive the file is read from (as the game's\n"
     "                 SetArchiveKey)\n",
     "mireltool sound file\\music\\fire8.mp3 --out fire8.wav --key secret"},
};

}  // namespace

// The result points into the static table, so it stays valid for the whole run and the caller must
// not free it. The comparison is exact, case included: "Pack" finds nothing.
const CommandHelp* FindCommandHelp(const std::string& name) {
  for (const CommandHelp& help : kHelp) {
    if (name == help.name) return &help;
  }
  return nullptr;
}

std::string ToolUsageText() {
  std::string text = "usage: mireltool COMMAND ...\n";
  // The std::string around the first literal is needed because two plain char pointers cannot be
  // joined with +.
  for (const CommandHelp& help : kHelp) text += std::string("  mireltool ") + help.synopsis + "\n";
  text += "mireltool --help lists the commands; mireltool COMMAND --help tells one in full.\n";
  return text;
}

std::string ToolHelpText() {
  std::string text =
      "mireltool: tools for making games with Mirel.\n"
      "usage: mireltool COMMAND [ARGUMENTS] [OPTIONS]\n"
      "Commands:\n";
  for (const CommandHelp& help : kHelp) {
    std::string name = help.name;
    // Pads the name with spaces so the summaries line up: "list" gets four, and "unpack", the
    // longest, gets two. A name of eight letters would touch its summary and a longer one would be
    // cut, so such a command needs a wider column here.
    name.resize(8, ' ');
    text += "  " + name + help.summary + "\n";
  }
  text += "Run mireltool COMMAND --help for a command's options and an example.\n";
  return text;
}

// For list this gives "usage: mireltool list ARCHIVE [--key STRING]", then the summary with its
// full stop, an empty line, the details and the indented example.
std::string CommandHelpText(const CommandHelp& help) {
  return std::string("usage: mireltool ") + help.synopsis + "\n" + help.summary + ".\n\n" + help.details +
         "Example:\n  " + help.example + "\n";
}

// main tests the command word and then every word after it before running a command, so help is
// shown even when the other arguments are wrong.
bool IsHelpWord(const std::wstring& word) {
  return word == L"--help" || word == L"-h";
}
