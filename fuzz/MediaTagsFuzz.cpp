// Reads arbitrary bytes as an audio file with every tag reader: none may
// fault, allocate more than the input could hold, or claim bytes past the
// end; the audio runs left over stay inside the file and never overlap.

#include "MediaTagReaders.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void MediaFuzzCheck(bool Condition)
{
  if (!Condition) std::abort();
}

void MediaFuzzRange(const TMediaRange& Range, std::int64_t Size)
{
  MediaFuzzCheck(Range.Start >= 0 && Range.Size >= 0 && Range.Start + Range.Size <= Size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  const auto size = static_cast<std::int64_t>(Size);
  const TMediaSource source(Data, size);
  TMediaAudioRuns runs(size);

  TFlacTag flac;
  if (FlacRead(source, flac)) {
    MediaFuzzRange(flac.Audio, size);
    runs.Exclude(0, flac.Audio.Start);
  }
  TMp4Tag mp4;
  if (Mp4Read(source, mp4)) {
    MediaFuzzRange(mp4.Audio, size);
    runs.Exclude(mp4.Audio.Start + mp4.Audio.Size, size);
  }
  TId3v2Tag id3v2;
  if (Id3v2Read(source, id3v2)) {
    MediaFuzzCheck(id3v2.Size >= 0 && id3v2.Size <= size);
    std::int64_t held = 0;
    for (const TId3v2Frame& frame : id3v2.Frames) held += static_cast<std::int64_t>(frame.Data.size());
    MediaFuzzCheck(held <= 2 * size + Id3v2InflateLimit);
    runs.Exclude(0, id3v2.Size);
  }
  TId3v1Tag id3v1;
  if (Id3v1Read(source, id3v1)) runs.Exclude(size - 128, size);

  std::int64_t end = 0;
  for (const TMediaRange& run : runs.Runs()) {
    MediaFuzzCheck(run.Start >= end && run.Size > 0);
    end = run.Start + run.Size;
  }
  MediaFuzzCheck(end <= size && runs.Total() <= size);
  return 0;
}
