/*
 * acm_decode: decodes an MP3 file through the Audio Compression Manager the
 * way the game does and writes the PCM as a WAV file, so that the loop point
 * of the title music can be checked on exactly the samples the game plays.
 *
 *   acm_decode.exe IN.mp3 OUT.wav
 *
 * Prints the source format, the number of audio frames fed and the decoded
 * length in sample frames. Build (static, no runtime to ship):
 *   x86_64-w64-mingw32-gcc-posix -static -municode -O2 -o acm_decode.exe \
 *     acm_decode.c -lmsacm32
 */
/* -municode defines UNICODE; msacm.h wants _UNICODE to match. */
#if defined(UNICODE) && !defined(_UNICODE)
#define _UNICODE
#endif
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Bytes handed to the codec per call; several frames, as a streaming reader
 * would, so the codec's habit of holding data back is exercised. */
#define FEED_BYTES 8192

typedef struct {
  int mpeg1;    /* MPEG-1 (1152 samples a frame) or MPEG-2/2.5 (576) */
  int rate;     /* samples per second */
  int kbps;     /* bit rate of this frame */
  int channels; /* 1 or 2 */
  int has_crc;  /* a 16-bit CRC follows the header */
  int length;   /* whole frame in bytes, header included */
} FrameHeader;

/* Parses a Layer III frame header at p (at least 4 bytes); 0 when p holds no
 * valid header. */
static int parse_header(const unsigned char* p, FrameHeader* h) {
  static const int kbps_v1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kbps_v2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  static const int rate_v1[3] = {44100, 48000, 32000};
  unsigned version, layer, bitrate_index, rate_index;

  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  version = (p[1] >> 3) & 3; /* 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5 */
  layer = (p[1] >> 1) & 3;   /* 1 = Layer III */
  bitrate_index = p[2] >> 4;
  rate_index = (p[2] >> 2) & 3;
  if (version == 1 || layer != 1 || rate_index == 3) return 0;
  if (bitrate_index == 0 || bitrate_index == 15) return 0; /* free format */

  h->mpeg1 = version == 3;
  h->rate = rate_v1[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  h->kbps = h->mpeg1 ? kbps_v1[bitrate_index] : kbps_v2[bitrate_index];
  h->channels = (p[3] >> 6) == 3 ? 1 : 2;
  h->has_crc = (p[1] & 1) == 0;
  h->length = (h->mpeg1 ? 144000 : 72000) * h->kbps / h->rate + ((p[2] >> 1) & 1);
  return 1;
}

/* A Xing/Info (LAME) or VBRI tag frame carries no sound; feeding it to the
 * codec would add a frame of silence in front of the music. */
static int is_tag_frame(const unsigned char* frame, const FrameHeader* h) {
  int side_info = h->mpeg1 ? (h->channels == 1 ? 17 : 32) : (h->channels == 1 ? 9 : 17);
  int offsets[2];
  int i;
  offsets[0] = 4 + side_info;
  offsets[1] = 4 + side_info + 2; /* some writers count the CRC */
  for (i = 0; i < 2; i++) {
    const unsigned char* t = frame + offsets[i];
    if (offsets[i] + 4 <= h->length && (memcmp(t, "Xing", 4) == 0 || memcmp(t, "Info", 4) == 0)) return 1;
  }
  return 36 + 4 <= h->length && memcmp(frame + 36, "VBRI", 4) == 0;
}

static unsigned char* read_file(const wchar_t* path, size_t* size) {
  FILE* f = _wfopen(path, L"rb");
  unsigned char* data;
  long n;
  if (!f) return NULL;
  if (fseek(f, 0, SEEK_END) != 0 || (n = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return NULL;
  }
  data = malloc(n > 0 ? (size_t)n : 1);
  if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
    free(data);
    data = NULL;
  }
  fclose(f);
  *size = (size_t)n;
  return data;
}

static void put_le16(unsigned char* p, unsigned v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

static void put_le32(unsigned char* p, unsigned v) {
  put_le16(p, v & 0xFFFF);
  put_le16(p + 2, v >> 16);
}

static int write_wav(const wchar_t* path, const WAVEFORMATEX* fmt, const unsigned char* pcm, size_t bytes) {
  unsigned char head[44];
  FILE* f;
  int ok;
  memcpy(head, "RIFF", 4);
  put_le32(head + 4, (unsigned)(36 + bytes));
  memcpy(head + 8, "WAVEfmt ", 8);
  put_le32(head + 16, 16);
  put_le16(head + 20, 1);
  put_le16(head + 22, fmt->nChannels);
  put_le32(head + 24, fmt->nSamplesPerSec);
  put_le32(head + 28, fmt->nAvgBytesPerSec);
  put_le16(head + 32, fmt->nBlockAlign);
  put_le16(head + 34, fmt->wBitsPerSample);
  memcpy(head + 36, "data", 4);
  put_le32(head + 40, (unsigned)bytes);
  f = _wfopen(path, L"wb");
  if (!f) return 0;
  ok = fwrite(head, 1, sizeof head, f) == sizeof head && fwrite(pcm, 1, bytes, f) == bytes;
  return fclose(f) == 0 && ok;
}

/* Appends to a growing buffer; 0 when memory runs out. */
static int append(unsigned char** buf, size_t* len, size_t* cap, const unsigned char* data, size_t n) {
  if (*len + n > *cap) {
    size_t want = *cap ? *cap : 1 << 20;
    unsigned char* grown;
    while (want < *len + n) want *= 2;
    grown = realloc(*buf, want);
    if (!grown) return 0;
    *buf = grown;
    *cap = want;
  }
  memcpy(*buf + *len, data, n);
  *len += n;
  return 1;
}

int wmain(int argc, wchar_t** argv) {
  unsigned char *file, *pcm = NULL;
  size_t size, pos = 0, first = 0, end, pcm_len = 0, pcm_cap = 0;
  size_t fed = 0, pending = 0;
  FrameHeader h, fh;
  int frames = 0, skipped_tag = 0;
  MPEGLAYER3WAVEFORMAT src;
  WAVEFORMATEX dst;
  HACMSTREAM stream;
  ACMSTREAMHEADER ash;
  DWORD dst_size = 0;
  unsigned char *src_buf, *dst_buf;
  MMRESULT mr;

  if (argc != 3) {
    fprintf(stderr, "usage: acm_decode IN.mp3 OUT.wav\n");
    return 2;
  }
  file = read_file(argv[1], &size);
  if (!file) {
    fprintf(stderr, "cannot read input\n");
    return 1;
  }

  /* An ID3v2 tag may stand in front of the first frame. */
  if (size >= 10 && memcmp(file, "ID3", 3) == 0) {
    pos = 10 + (((size_t)file[6] & 0x7F) << 21 | ((size_t)file[7] & 0x7F) << 14 | ((size_t)file[8] & 0x7F) << 7 |
                ((size_t)file[9] & 0x7F));
    if (file[5] & 0x10) pos += 10;
  }
  while (pos + 4 <= size && !parse_header(file + pos, &h)) pos++;
  if (pos + 4 > size || pos + (size_t)h.length > size) {
    fprintf(stderr, "no MP3 frame found\n");
    return 1;
  }
  if (is_tag_frame(file + pos, &h)) {
    pos += (size_t)h.length;
    skipped_tag = 1;
    if (pos + 4 > size || !parse_header(file + pos, &h)) {
      fprintf(stderr, "no audio frame after the tag frame\n");
      return 1;
    }
  }
  first = pos;
  /* Count the whole frames; an ID3v1 tag or a cut-off frame ends the run. */
  for (end = first; end + 4 <= size && parse_header(file + end, &fh) && end + (size_t)fh.length <= size;
       end += (size_t)fh.length)
    frames++;

  memset(&src, 0, sizeof src);
  src.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  src.wfx.nChannels = (WORD)h.channels;
  src.wfx.nSamplesPerSec = (DWORD)h.rate;
  src.wfx.nAvgBytesPerSec = (DWORD)h.kbps * 1000 / 8;
  src.wfx.nBlockAlign = 1;
  src.wfx.wBitsPerSample = 0;
  src.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  src.wID = MPEGLAYER3_ID_MPEG;
  src.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
  src.nBlockSize = (WORD)(144 * h.kbps * 1000 / h.rate);
  src.nFramesPerBlock = 1;
  src.nCodecDelay = 1393;

  memset(&dst, 0, sizeof dst);
  dst.wFormatTag = WAVE_FORMAT_PCM;
  mr = acmFormatSuggest(NULL, &src.wfx, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG);
  if (mr != 0) {
    fprintf(stderr, "acmFormatSuggest failed: %u\n", (unsigned)mr);
    return 1;
  }
  mr = acmStreamOpen(&stream, NULL, &src.wfx, &dst, NULL, 0, 0, 0);
  if (mr != 0) {
    fprintf(stderr, "acmStreamOpen failed: %u\n", (unsigned)mr);
    return 1;
  }
  if (acmStreamSize(stream, FEED_BYTES, &dst_size, ACM_STREAMSIZEF_SOURCE) != 0 || dst_size == 0) dst_size = 1 << 20;
  src_buf = malloc(FEED_BYTES);
  dst_buf = malloc(dst_size);
  if (!src_buf || !dst_buf) return 1;

  memset(&ash, 0, sizeof ash);
  ash.cbStruct = sizeof ash;
  ash.pbSrc = src_buf;
  ash.cbSrcLength = FEED_BYTES;
  ash.pbDst = dst_buf;
  ash.cbDstLength = dst_size;
  if (acmStreamPrepareHeader(stream, &ash, 0) != 0) {
    fprintf(stderr, "acmStreamPrepareHeader failed\n");
    return 1;
  }

  /* Feed the frames in fixed chunks; whatever the codec leaves unused is
   * moved to the front and handed over again with the next chunk. */
  for (;;) {
    size_t take = end - first - fed;
    int last;
    if (take > FEED_BYTES - pending) take = FEED_BYTES - pending;
    memcpy(src_buf + pending, file + first + fed, take);
    fed += take;
    last = fed == end - first;
    ash.cbSrcLength = (DWORD)(pending + take);
    ash.cbDstLength = dst_size;
    mr = acmStreamConvert(stream, &ash, last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
    if (mr != 0) {
      fprintf(stderr, "acmStreamConvert failed: %u\n", (unsigned)mr);
      return 1;
    }
    if (!append(&pcm, &pcm_len, &pcm_cap, dst_buf, ash.cbDstLengthUsed)) return 1;
    pending = ash.cbSrcLength - ash.cbSrcLengthUsed;
    memmove(src_buf, src_buf + ash.cbSrcLengthUsed, pending);
    if (last && (ash.cbDstLengthUsed == 0 || ash.cbSrcLengthUsed == 0)) break;
    if (!last && take == 0 && ash.cbSrcLengthUsed == 0 && ash.cbDstLengthUsed == 0)
      break; /* the codec refuses what is left */
  }
  /* Drain whatever the codec still holds. */
  for (;;) {
    ash.cbSrcLength = (DWORD)pending;
    ash.cbDstLength = dst_size;
    if (acmStreamConvert(stream, &ash, ACM_STREAMCONVERTF_END) != 0 || ash.cbDstLengthUsed == 0) break;
    if (!append(&pcm, &pcm_len, &pcm_cap, dst_buf, ash.cbDstLengthUsed)) return 1;
    pending -= ash.cbSrcLengthUsed;
    memmove(src_buf, src_buf + ash.cbSrcLengthUsed, pending);
  }

  ash.cbSrcLength = FEED_BYTES;
  ash.cbDstLength = dst_size;
  acmStreamUnprepareHeader(stream, &ash, 0);
  acmStreamClose(stream, 0);

  printf("source: MPEG-%s Layer III, %d Hz, %d ch, %d kbps, first frame %zu bytes\n", h.mpeg1 ? "1" : "2", h.rate,
         h.channels, h.kbps, (size_t)h.length);
  printf("tag frame skipped: %s\n", skipped_tag ? "yes" : "no");
  printf("audio frames: %d\n", frames);
  printf("decoded: %u Hz, %u ch, %u bit, %zu sample frames\n", (unsigned)dst.nSamplesPerSec, (unsigned)dst.nChannels,
         (unsigned)dst.wBitsPerSample, pcm_len / dst.nBlockAlign);
  if (!write_wav(argv[2], &dst, pcm, pcm_len)) {
    fprintf(stderr, "cannot write output\n");
    return 1;
  }
  free(pcm);
  free(file);
  return 0;
}
