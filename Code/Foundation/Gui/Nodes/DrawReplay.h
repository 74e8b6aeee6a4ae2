#pragma once
// A scene root's last frame of vector output, kept so that a subtree that has
// not changed since copies its stretch of it instead of drawing again, and the
// record each drawn node keeps of where its stretch lies and what it started
// from. A stretch is copied only where the context stands exactly as it stood
// when the stretch was drawn, so the batch comes out as a fresh drawing would
// leave it.
#include "Foundation/Vg/Batch.h"
#include "Foundation/Vg/Context.h"

namespace foundation::gui
{

using core::f32;
using core::i32;
using core::u32;
using core::u64;
using core::usize;

class DrawContext;

struct DrawRecord
{
    core::IAllocator* allocator = nullptr;
    // The kept frame this record's stretch lies in; 0 for none.
    u64 serial = 0;
    vg::VGState state;
    vg::VGMark in;
    vg::VGMark out;
    // The command ahead of the stretch as it began, and the batch's last
    // command as it ended: later boxes may still have merged into that one.
    vg::VGCommand before;
    vg::VGCommand last;
    i32 drawn = 0;
    i32 culled = 0;
    // The replay's count of stretches it did not keep, as this one began.
    u32 forgoneAtIn = 0;
    // Frames in a row the node was drawn afresh for a change of its own.
    u32 changedFrames = 0;
};

// From the kept frame's places to this frame's, for a stretch copied where
// the frame before it drew more or less than the kept frame did.
struct DrawShift
{
    // The stretch's start in the kept frame, and the context's now.
    vg::VGMark from;
    vg::VGMark to;
    // The command ahead of the stretch in each, as it began.
    vg::VGCommand fromBefore;
    vg::VGCommand toBefore;

    vg::VGMark Rebase(vg::VGMark mark) const
    {
        // A start ahead of the stretch is the command gathering as it began.
        mark.commandStart =
            mark.commandStart < from.indices ? to.commandStart : mark.commandStart + (to.indices - from.indices);
        mark.vertices += to.vertices - from.vertices;
        mark.indices += to.indices - from.indices;
        mark.boxVertices += to.boxVertices - from.boxVertices;
        mark.commands += to.commands - from.commands;
        return mark;
    }

    // The command at `position` of the kept frame, as it stands in this one.
    void Rebase(vg::VGCommand& command, u32 position) const
    {
        if (position < from.commands)
        {
            // The command ahead of the stretch, with what the stretch merged into it.
            u32 const count = toBefore.count + (command.count - fromBefore.count);
            command = toBefore;
            command.count = count;
        }
        else if (command.drawMode == vg::VGDrawMode::Box)
        {
            command.first += to.boxVertices - from.boxVertices;
        }
        else if (command.first < from.indices)
        {
            // The command gathering as the stretch began, flushed inside it.
            u32 const end = command.first + command.count + (to.indices - from.indices);
            command.first = to.commandStart;
            command.count = end - to.commandStart;
        }
        else
        {
            command.first += to.indices - from.indices;
        }
    }
};

DrawRecord* NewDrawRecord(core::IAllocator& allocator);
void DeleteDrawRecord(DrawRecord* record);

class DrawReplay
{
public:
    explicit DrawReplay(core::IAllocator& allocator);

    // Stretches of the kept frame are offered only while the context, its
    // switches and the draw context's settings are the kept frame's.
    void Begin(DrawContext const& ctx);
    // Keeps the batch as the frame left it when any of it was drawn afresh.
    void End(DrawContext const& ctx);

    bool Reusing() const { return m_reusing; }
    u64 KeptSerial() const { return m_keptSerial; }
    u64 FrameSerial() const { return m_frameSerial; }

    enum class Fit : core::u8
    {
        None,
        // The context stands where the record's stretch began.
        InPlace,
        // It does but for its places: what the stretch draws is the same, moved.
        Moved,
    };
    // `now` is the context's mark.
    Fit FitOf(vg::VGContext const& vg, DrawRecord const& record, vg::VGMark const& now) const;
    // Appends the record's stretch and leaves the context as it ended; false,
    // with the batch and the pen as they were, when the batch could not grow.
    bool Copy(vg::VGContext& vg, DrawRecord const& record) const;
    // Copy for a stretch that fits moved; `shift` gets the places' mapping.
    bool CopyMoved(vg::VGContext& vg, DrawRecord const& record, vg::VGMark const& now, DrawShift& shift) const;
    // Notes a node drawn afresh; whether its record can be copied later.
    // `forgo` asks not to keep a leaf's stretch at all: one that changes
    // every frame is not worth End's copy of it.
    bool Keep(DrawRecord& record, bool forgo)
    {
        ++m_fresh;
        bool const repeatable = record.out.unrepeatable == record.in.unrepeatable &&
                                record.out.rewrites == record.in.rewrites && record.out.layers == record.in.layers &&
                                record.out.currentLayer == record.in.currentLayer &&
                                // A stretch holding one not kept cannot be copied.
                                record.forgoneAtIn == m_forgone;
        if (repeatable && forgo)
        {
            Leave(record.in, record.out);
            ++m_forgone;
            record.serial = 0;
            return false;
        }
        record.serial = repeatable ? m_frameSerial : 0;
        return repeatable;
    }
    u32 Forgone() const { return m_forgone; }

private:
    struct Key
    {
        vg::VGContext const* vg = nullptr;
        void const* fonts = nullptr;
        void const* baker = nullptr;
        u64 bakerGeneration = 0;
        f32 tolerance = 0.0f;
        f32 dpiScale = 0.0f;
        bool pixelSnap = false;
        bool perPixelGradients = false;
        bool analyticBoxes = false;
        bool layers = false;
        bool stencilFills = false;
        bool culling = false;
        bool damage = false;
        bool redraws = false;

        bool operator==(Key const&) const = default;
    };
    static Key KeyOf(DrawContext const& ctx);
    // Hands the kept vertex, index and box arrays to the batch and keeps the
    // batch's, when both still hold the kept frame: a stretch copied in place
    // then finds its bytes already where they go.
    void TakeKeptRoom(vg::VGContext& vg);
    // Whether the batch's room past its end still holds the kept frame.
    bool InKeptRoom(vg::VGBatch const& batch) const;
    // Notes a stretch End leaves alone.
    void Leave(vg::VGMark const& in, vg::VGMark const& out) const;

    // Where this frame copied a stretch, so the batch holds there what the
    // kept frame holds at the same places, or forwent one nothing will copy:
    // End leaves those alone.
    struct Copied
    {
        u32 vertices[2] = {};
        u32 indices[2] = {};
        u32 boxVertices[2] = {};
    };

    core::Array<vg::VGVertex> m_vertices;
    core::Array<u32> m_indices;
    core::Array<vg::VGBoxVertex> m_boxVertices;
    core::Array<vg::VGCommand> m_commands;
    core::Array<image::ImageData const*> m_textures;
    Key m_keptKey;
    u64 m_keptSerial = 0;
    u64 m_frameSerial = 0;
    u64 m_rewritesAtBegin = 0;
    u32 m_fresh = 0;
    u32 m_forgone = 0;
    bool m_reusing = false;
    // A stretch was copied to other places: the batch is not the kept frame moved nowhere.
    mutable bool m_moved = false;
    // In the order drawn, so in rising places; written by Copy, CopyMoved and Keep.
    mutable core::Array<Copied> m_copied;

    // The batch's arrays as End left them, to know them again at Begin: only
    // one clear and no rewrite may come between, or they may hold other bytes.
    struct Room
    {
        void const* data[3] = {};
        usize capacity[3] = {};

        static Room Of(vg::VGBatch const& batch)
        {
            return Room{{batch.m_vertices.Data(), batch.m_indices.Data(), batch.m_boxVertices.Data()},
                        {batch.m_vertices.Capacity(), batch.m_indices.Capacity(), batch.m_boxVertices.Capacity()}};
        }
        bool operator==(Room const&) const = default;
    };
    Room m_handed;
    u64 m_clearsAtEnd = 0;
    u64 m_rewritesAtEnd = 0;
    // This frame the batch draws into the kept arrays' room, which held the
    // kept frame as Begin found it; `m_room` is that room, while it lasts.
    bool m_inRoom = false;
    Room m_room;
};

} // namespace foundation::gui
