#pragma once
// Names of the data stream files beside an envelope:
// "<instance path>.<stream>.data" or "<instance path>.<stream>.bin". The
// bytes inside have no structure of their own.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::content
{

// The file extension of a stream; every value but Data is written as ".bin".
enum class StreamEncoding : core::u8
{
    Bin = 0,
    Data = 1,
};

// ".data" for Data, ".bin" for anything else.
core::StringView StreamExtension(StreamEncoding encoding) noexcept;

// Not empty and free of '.', '/' and '\'.
bool IsStreamName(core::StringView stream) noexcept;

// Whether `fileName` is a data stream file of the asset `assetName`; on
// success `stream` views the stream name inside `fileName`.
bool MatchSidecar(core::StringView assetName, core::StringView fileName, core::StringView& stream,
                  StreamEncoding& encoding) noexcept;

// The instance path (a prefix of `path`) of an envelope file with that
// extension, or of a data stream file; empty for anything else.
core::StringView OwnerPathOf(core::StringView path, core::StringView extension) noexcept;

} // namespace foundation::content
