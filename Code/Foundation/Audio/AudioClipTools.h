#pragma once
// Tools over a clip file's bytes in memory, for importers and inspectors:
// format and length, a 16-bit PCM decode, 16-bit PCM written as WAV, and a
// waveform outline of peaks. WAV, FLAC, MP3 and Ogg Vorbis are recognised;
// nothing here keeps state, and the runtime does not use them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"

#include <cstddef>

namespace foundation::audio
{

// All zero means unknown. The fields match the clip record's keys of the
// same names.
struct AudioClipMetadata
{
    core::u32 channels = 0;
    core::u32 sampleRate = 0;
    core::u64 frameCount = 0;
    // frameCount / sampleRate in double precision; 0 without a rate.
    float durationSeconds = 0.0f;
};

// The file's channel count and rate, and its length when the decoder can tell
// it (otherwise frameCount and durationSeconds stay 0). True when channels
// and rate are known.
bool ProbeAudioClipMetadata(core::Span<std::byte const> bytes, AudioClipMetadata& out);

// Interleaved 16-bit samples at the file's rate; channels 0 keeps the file's
// channel count, another value has the decoder convert to it. Replaces the
// samples' contents (keeping their capacity). True when a frame decoded.
bool DecodeAudioClipToPcm16(core::Span<std::byte const> bytes, unsigned channels, core::Array<short>& samples,
                            AudioClipMetadata& out);

// A 44-byte integer PCM header and the samples as they are. False, leaving
// wav as it was, for no channels, no rate, or a sample count that is not a
// multiple of channels.
bool EncodeWavFromPcm16(core::Span<short const> samples, unsigned channels, unsigned sampleRate,
                        core::Array<std::byte>& wav);

// bucketCount peaks in [0, 1], each the largest absolute sample of the frames
// that fall in its share of the clip; buckets no frame reaches stay 0. False,
// with peaks empty, without buckets, bytes or a decodable frame.
bool BuildWaveformPeaks(core::Span<std::byte const> bytes, unsigned bucketCount, core::Array<float>& peaks);

} // namespace foundation::audio
