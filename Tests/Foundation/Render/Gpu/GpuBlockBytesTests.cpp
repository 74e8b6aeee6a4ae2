// The blocks the screen passes, the probes and the decals share with their
// shaders, byte for byte: every field at the offset the shaders read it
// from, and the blocks the passes fill compared word by word with the
// values each offset must hold.
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Passes/AoPass.h"
#include "Foundation/Render/Passes/DecalPass.h"
#include "Foundation/Render/Passes/SsgiPass.h"
#include "Foundation/Render/Passes/SsrPass.h"
#include "Foundation/Render/Passes/TaaPass.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::render::testing
{
namespace
{

using core::f32;
using core::i32;
using core::u32;
using core::u64;

// One row of the offset table. The name is carried along only so that a failure says which member
// moved.
struct Field
{
    char const* name;
    u64 offset;
    u64 expected;
};

// A macro, because offsetof needs the member's name as a token, which a function could not
// receive. It also turns block and member into the text of the failure message, such as
// SsrTracePushBlock::viewport.
#define QV_FIELD(Block, member, at) Field{#Block "::" #member, offsetof(Block, member), at}

TEST(GpuBlockBytesTest, EveryFieldSitsAtItsOffset)
{
    // Padding members are listed like the others, so a field added or dropped in front of one
    // shows up as a moved offset. In the rows of three floats the next member follows 12 bytes on:
    // inverseViewRow0 is at 64, pad1 at 76 and inverseViewRow1 at 80, which keeps each row on a
    // 16-byte boundary.
    Field const fields[] = {
        QV_FIELD(SsrTracePushBlock, viewport, 64),         QV_FIELD(SsrTracePushBlock, projectionOffset, 80),
        QV_FIELD(SsrTracePushBlock, projectionScaleX, 88), QV_FIELD(SsrTracePushBlock, projectionScaleY, 92),
        QV_FIELD(SsrTracePushBlock, traceParam1, 96),      QV_FIELD(SsrTracePushBlock, intensity, 100),
        QV_FIELD(SsrTracePushBlock, traceParam2, 104),     QV_FIELD(SsrTracePushBlock, traceParam3, 108),
        QV_FIELD(SsrTracePushBlock, maxSteps, 112),        QV_FIELD(SsrTracePushBlock, flipY, 116),
        QV_FIELD(SsrTracePushBlock, sharedParam, 120),     QV_FIELD(SsrTracePushBlock, traceParam4, 124),

        QV_FIELD(SsrResolvePushBlock, texelSize, 16),      QV_FIELD(SsrResolvePushBlock, resolveParam1, 24),
        QV_FIELD(SsrResolvePushBlock, historyWeight, 28),  QV_FIELD(SsrResolvePushBlock, resolveParam2, 32),
        QV_FIELD(SsrResolvePushBlock, resolveParam3, 36),  QV_FIELD(SsrResolvePushBlock, resolveFlag, 40),
        QV_FIELD(SsrResolvePushBlock, sharedParam, 44),    QV_FIELD(SsrResolvePushBlock, resolveParam4, 48),

        QV_FIELD(SsgiTracePushBlock, viewport, 64),        QV_FIELD(SsgiTracePushBlock, projectionOffset, 80),
        QV_FIELD(SsgiTracePushBlock, projectionScaleX, 88), QV_FIELD(SsgiTracePushBlock, projectionScaleY, 92),
        QV_FIELD(SsgiTracePushBlock, traceParam3, 96),     QV_FIELD(SsgiTracePushBlock, traceParam2, 100),
        QV_FIELD(SsgiTracePushBlock, steps, 104),          QV_FIELD(SsgiTracePushBlock, rays, 108),
        QV_FIELD(SsgiTracePushBlock, flipY, 112),          QV_FIELD(SsgiTracePushBlock, frame, 116),
        QV_FIELD(SsgiTracePushBlock, traceParam1, 120),    QV_FIELD(SsgiTracePushBlock, pad, 124),
        QV_FIELD(SsgiDownPushBlock, pad, 8),
        QV_FIELD(SsgiBlurPushBlock, blurParam, 8),         QV_FIELD(SsgiBlurPushBlock, step, 12),
        QV_FIELD(SsgiBlurPushBlock, inverseProjection, 16), QV_FIELD(SsgiBlurPushBlock, viewport, 80),
        QV_FIELD(SsgiBlurPushBlock, flipY, 96),            QV_FIELD(SsgiBlurPushBlock, pad, 100),
        QV_FIELD(SsgiResolvePushBlock, texelSize, 16),     QV_FIELD(SsgiResolvePushBlock, resolveParam1, 24),
        QV_FIELD(SsgiResolvePushBlock, historyWeight, 28), QV_FIELD(SsgiResolvePushBlock, resolveParam2, 32),
        QV_FIELD(SsgiResolvePushBlock, resolveParam3, 36), QV_FIELD(SsgiResolvePushBlock, denoise, 40),
        QV_FIELD(SsgiResolvePushBlock, debugMode, 44),     QV_FIELD(SsgiResolvePushBlock, denoising, 48),
        QV_FIELD(SsgiResolvePushBlock, intensity, 52),     QV_FIELD(SsgiResolvePushBlock, pad0, 56),
        QV_FIELD(SsgiResolvePushBlock, inverseViewRow0, 64), QV_FIELD(SsgiResolvePushBlock, pad1, 76),
        QV_FIELD(SsgiResolvePushBlock, inverseViewRow1, 80), QV_FIELD(SsgiResolvePushBlock, pad2, 92),
        QV_FIELD(SsgiResolvePushBlock, inverseViewRow2, 96), QV_FIELD(SsgiResolvePushBlock, pad3, 108),
        QV_FIELD(SsgiResolvePushBlock, ambient, 112),      QV_FIELD(SsgiResolvePushBlock, skyIntensity, 124),

        QV_FIELD(AoGtaoPushBlock, texelSize, 64),          QV_FIELD(AoGtaoPushBlock, radius, 72),
        QV_FIELD(AoGtaoPushBlock, intensity, 76),          QV_FIELD(AoGtaoPushBlock, projectionScale, 80),
        QV_FIELD(AoGtaoPushBlock, frame, 84),              QV_FIELD(AoGtaoPushBlock, debug, 88),
        QV_FIELD(AoGtaoPushBlock, orthographic, 92),       QV_FIELD(AoGtaoPushBlock, slices, 96),
        QV_FIELD(AoGtaoPushBlock, steps, 100),
        QV_FIELD(AoSsaoPushBlock, texelSize, 64),          QV_FIELD(AoSsaoPushBlock, projectionOffset, 72),
        QV_FIELD(AoSsaoPushBlock, projectionScaleX, 80),   QV_FIELD(AoSsaoPushBlock, projectionScaleY, 84),
        QV_FIELD(AoSsaoPushBlock, radius, 88),             QV_FIELD(AoSsaoPushBlock, intensity, 92),
        QV_FIELD(AoSsaoPushBlock, bias, 96),               QV_FIELD(AoSsaoPushBlock, samples, 100),
        QV_FIELD(AoSsaoPushBlock, debug, 104),             QV_FIELD(AoSsaoPushBlock, orthographic, 108),
        QV_FIELD(AoSsaoPushBlock, pad, 112),
        QV_FIELD(AoBlurPushBlock, texelSize, 8),           QV_FIELD(AoBlurPushBlock, depthSharpness, 16),
        QV_FIELD(AoBlurPushBlock, pad, 20),
        QV_FIELD(AoApplyPushBlock, flipY, 4),              QV_FIELD(AoApplyPushBlock, pad, 8),

        QV_FIELD(TaaPushBlock, blend, 8),                  QV_FIELD(TaaPushBlock, historyWeight, 12),
        QV_FIELD(TaaPushBlock, varianceGamma, 16),         QV_FIELD(TaaPushBlock, motionScale, 20),
        QV_FIELD(TaaPushBlock, nearZ, 24),                 QV_FIELD(TaaPushBlock, farZ, 28),
        QV_FIELD(TaaPushBlock, orthographic, 32),          QV_FIELD(TaaPushBlock, pad, 36),

        QV_FIELD(GpuProbeRecord, intensity, 12),           QV_FIELD(GpuProbeRecord, boxMin, 16),
        QV_FIELD(GpuProbeRecord, blendDistance, 28),       QV_FIELD(GpuProbeRecord, boxMax, 32),
        QV_FIELD(GpuProbeRecord, slot, 44),                QV_FIELD(GpuProbeRecord, mipCount, 48),
        QV_FIELD(GpuProbeRecord, priority, 52),            QV_FIELD(GpuProbeRecord, parallax, 56),
        QV_FIELD(GpuProbeRecord, pad, 60),

        QV_FIELD(DecalUniformBlock, inverseTransform, 64), QV_FIELD(DecalUniformBlock, inverseViewProjection, 128),
        QV_FIELD(DecalUniformBlock, color, 192),           QV_FIELD(DecalUniformBlock, texelSize, 208),
        QV_FIELD(DecalUniformBlock, cosFadeStart, 216),    QV_FIELD(DecalUniformBlock, cosFadeEnd, 220),
        QV_FIELD(DecalUniformBlock, clipYSign, 224),       QV_FIELD(DecalUniformBlock, pad, 228),
    };
    // EXPECT instead of ASSERT, so one run reports every field that moved, not just the first.
    for (Field const& field : fields)
        EXPECT_EQ(field.offset, field.expected) << field.name;
    // Checks the member initialisers: a record nobody has filled has full intensity but no mips.
    GpuProbeRecord const fresh;
    EXPECT_EQ(fresh.intensity, 1.0f) << "a record at construction";
    EXPECT_EQ(fresh.mipCount, 0.0f);
}

#undef QV_FIELD

// The words a block must hold, set offset by offset.
class Words
{
public:
    // Every word starts at zero, so a word the test does not set is still checked: the block must
    // hold zero there, padding included. The size in bytes must be a multiple of four.
    explicit Words(u64 bytes) : m_words(bytes / 4, 0u) {}

    // Stores the float's bit pattern, so the later comparison is exact and even tells 0.0f from
    // -0.0f. The offset has to be a multiple of four, since the division would round any other
    // down to the word before. Returning the object lets the calls be chained.
    Words& F(u64 offset, f32 value)
    {
        std::memcpy(&m_words[offset / 4], &value, 4);
        return *this;
    }
    Words& U(u64 offset, u32 value)
    {
        m_words[offset / 4] = value;
        return *this;
    }
    // Copies the bits of the signed value, so a negative number is compared by its two's
    // complement word.
    Words& I(u64 offset, i32 value)
    {
        std::memcpy(&m_words[offset / 4], &value, 4);
        return *this;
    }
    // Writes the 16 floats in the order Data() stores them, with no transposing, over 64 bytes:
    // M(64, m) fills bytes 64 to 127.
    Words& M(u64 offset, Float4x4 const& m)
    {
        for (u64 i = 0; i < 16; ++i)
            F(offset + 4 * i, m.Data()[i]);
        return *this;
    }

    // Compares the whole block with the expected words as raw bits. Being a template over the
    // block type, it can check the size at the same time as the contents.
    template <class Block>
    void ExpectHeldBy(Block const& block, char const* name) const
    {
        // Must be fatal: held has room for the expected words only, and the copy below writes
        // sizeof(Block) bytes into it.
        ASSERT_EQ(sizeof(Block), m_words.size() * 4) << name;
        std::vector<u32> held(m_words.size());
        // Copied out rather than read through a cast pointer, which would break the aliasing rules
        // for a struct of floats and integers.
        std::memcpy(held.data(), &block, sizeof(Block));
        // The byte offset in the message can be looked up directly in the offset table above.
        for (u64 i = 0; i < held.size(); ++i)
            EXPECT_EQ(held[i], m_words[i]) << name << " at byte " << i * 4;
    }

private:
    std::vector<u32> m_words;
};

// Distinct values in every float of the matrices, so a misplaced one shows.
Float4x4 Numbered(f32 base)
{
    Float4x4 m;
    // Steps of 0.125 are exact in binary, so no rounding can blur the bitwise comparison. A base
    // of 1 gives 1.0 to 2.875.
    for (u64 i = 0; i < 16; ++i)
        m.Data()[i] = base + f32(i) * 0.125f;
    return m;
}

TEST(GpuBlockBytesTest, TheTraceAndOcclusionBlocksHoldTheirValuesWordByWord)
{
    // The three bases give ranges that do not overlap, 1 to 2.875, -3 to -1.125 and 5 to 6.875, so
    // a value taken from the wrong matrix shows as well as one from the wrong element.
    Float4x4 const inverse = Numbered(1.0f);
    Float4x4 perspective = Numbered(-3.0f);
    // Element 15 is 0 in a perspective projection and 1 in an orthographic one. The expected
    // projection offset follows that: elements 8 and 9 for perspective, elements 12 and 13 negated
    // for orthographic.
    perspective.Data()[15] = 0.0f;
    Float4x4 ortho = Numbered(5.0f);
    ortho.Data()[15] = 1.0f;
    f32 const* p = perspective.Data();
    f32 const* o = ortho.Data();

    // Several values are below their lower limits on purpose: in the block traceParam2 rises from
    // 0 to 0.0001, traceParam4 from -1 to 0 and maxSteps from 0 to 1. The others pass through
    // unchanged.
    SsrPass::Params ssr;
    ssr.intensity = 0.75f;
    ssr.traceParam1 = 0.5f;
    ssr.traceParam2 = 0.0f;
    ssr.traceParam3 = 0.8f;
    ssr.traceParam4 = -1.0f;
    ssr.maxSteps = 0;
    ssr.sharedParam = 9;
    // The viewport is stored as fractions of the target: 32 / 320 and 18 / 180 give an origin of
    // 0.1, 160 / 320 and 90 / 180 a size of 0.5. A true last argument gives +1 at byte 116.
    Words(128)
        .M(0, inverse)
        .F(64, 32.0f / 320.0f).F(68, 18.0f / 180.0f).F(72, 160.0f / 320.0f).F(76, 90.0f / 180.0f)
        .F(80, -o[12]).F(84, -o[13]).F(88, o[0]).F(92, o[5])
        .F(96, 0.5f).F(100, 0.75f).F(104, 0.0001f).F(108, 0.8f).I(112, 1).F(116, 1.0f).U(120, 9).F(124, 0.0f)
        .ExpectHeldBy(SsrPass::MakeTracePushBlock(inverse, ortho, ssr, 320, 180, 32, 18, 160, 90, true), "ssr trace");
    // Now within the limits, so both reach the block as they are, while traceParam2 is still 0 and
    // is raised again.
    ssr.maxSteps = 40;
    ssr.traceParam4 = 0.5f;
    // A viewport covering the whole target becomes 0, 0, 1, 1, and a false flip gives -1 at byte
    // 116.
    Words(128)
        .M(0, inverse)
        .F(64, 0.0f).F(68, 0.0f).F(72, 1.0f).F(76, 1.0f)
        .F(80, p[8]).F(84, p[9]).F(88, p[0]).F(92, p[5])
        .F(96, 0.5f).F(100, 0.75f).F(104, 0.0001f).F(108, 0.8f).I(112, 40).F(116, -1.0f).U(120, 9).F(124, 0.5f)
        .ExpectHeldBy(SsrPass::MakeTracePushBlock(inverse, perspective, ssr, 320, 180, 0, 0, 320, 180, false),
                      "ssr trace, perspective");

    // Here an upper limit is tried too: 9 rays come out as 4 and a traceParam1 of 0 as 0.1, while
    // 12 steps stay 12.
    SsgiPass::Params ssgi;
    ssgi.traceParam1 = 0.0f;
    ssgi.traceParam2 = 3.0f;
    ssgi.traceParam3 = 0.6f;
    ssgi.steps = 12;
    ssgi.rays = 9;
    // The block stores step and ray counts as signed integers but the frame, 77, as unsigned; the
    // last word is padding and must be zero.
    Words(128)
        .M(0, inverse)
        .F(64, 0.0f).F(68, 0.0f).F(72, 1.0f).F(76, 1.0f)
        .F(80, p[8]).F(84, p[9]).F(88, p[0]).F(92, p[5])
        .F(96, 0.6f).F(100, 3.0f).I(104, 12).I(108, 4).F(112, -1.0f).U(116, 77).F(120, 0.1f).U(124, 0)
        .ExpectHeldBy(SsgiPass::MakeTracePushBlock(inverse, perspective, ssgi, 320, 180, 0, 0, 320, 180, false, 77),
                      "ssgi trace");

    // The budget is over the limits and is cut to 8 slices and 16 steps, and frame 130 is stored
    // as 2. The single projection scale is element 5, and the 1 at byte 92 marks the orthographic
    // projection.
    Words(104)
        .M(0, inverse)
        .F(64, 1.0f / 320.0f).F(68, 1.0f / 180.0f).F(72, 1.5f).F(76, 2.0f).F(80, o[5])
        .U(84, 2).I(88, 3).U(92, 1).U(96, 8).U(100, 16)
        .ExpectHeldBy(MakeGtaoPushBlock(inverse, ortho, 320, 180, 1.5f, 2.0f, 130, AoBudget{40, 9, 17}, 3), "gtao");
    // The same budget gives 16 samples here. The bias of 0.05 is not among the arguments: the
    // function supplies it. This block holds the full projection offset and both scales, where the
    // one above has a single scale.
    Words(116)
        .M(0, inverse)
        .F(64, 1.0f / 320.0f).F(68, 1.0f / 180.0f).F(72, p[8]).F(76, p[9]).F(80, p[0]).F(84, p[5])
        .F(88, 1.5f).F(92, 2.0f).F(96, 0.05f).U(100, 16).I(104, 2).U(108, 0).U(112, 0)
        .ExpectHeldBy(MakeSsaoPushBlock(inverse, perspective, 320, 180, 1.5f, 2.0f, AoBudget{40, 9, 17}, 2), "ssao");
}

TEST(GpuBlockBytesTest, TheDecalBlockHoldsItsValuesWordByWord)
{
    DecalInstance decal;
    decal.transform = Numbered(2.0f);
    // Gives the numbered matrix the form of an affine transform: elements 3, 7 and 11 zero,
    // element 15 one.
    decal.transform.Data()[3] = decal.transform.Data()[7] = decal.transform.Data()[11] = 0.0f;
    decal.transform.Data()[15] = 1.0f;
    decal.color = {0.25f, 0.5f, 0.75f, 0.125f};
    // The fades are angles in radians; the block holds their cosines.
    decal.fadeStart = 0.5f;
    decal.fadeEnd = 1.0f;
    Float4x4 const inverseViewProjection = Numbered(-1.0f);
    // Only the word at byte 224 may differ between the two rounds: -1 when flipped, otherwise 1.
    // The sign is the reverse of flipY in the trace blocks, where true gives +1.
    for (bool flip : {false, true})
    {
        // The bytes from 228 to 239 are never set below, so the padding is expected to be zero.
        Words expected(240);
        expected.M(0, decal.transform)
            .M(64, Inverse(decal.transform))
            .M(128, inverseViewProjection)
            .F(192, 0.25f).F(196, 0.5f).F(200, 0.75f).F(204, 0.125f)
            .F(208, 1.0f / 320.0f).F(212, 1.0f / 180.0f)
            .F(216, std::cos(0.5f)).F(220, std::cos(1.0f))
            .F(224, flip ? -1.0f : 1.0f);
        expected.ExpectHeldBy(DecalPass::MakeUniformBlock(decal, inverseViewProjection, 320, 180, flip), "decal");
    }
}

} // namespace
} // namespace foundation::render::testing
