// The message layer of the reliable transport: queueing, data packets with
// acknowledgements, resends, ordering, sequencing and reassembly.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Net/ReliableTransport.h"
#include "Foundation/Net/WireStream.h"

#include <cstring>

namespace foundation::net
{

namespace
{

constexpr u32 kReliableAllowance = 24;
constexpr u32 kUnreliableAllowance = 12;
// Sender and receiver share this window. Sequences up to 1023 past the oldest unacked one may be
// sent, and the receiver buffers up to 1023 past the one it expects.
constexpr u16 kWindow = 1024;

// Steps forward from one sequence to the other, across the 16-bit wrap: from 65530 to 5 is 11.
u16 Distance(u16 from, u16 to) noexcept
{
    return static_cast<u16>(to - from);
}

// Queued messages own their bytes, because callers reuse or destroy their buffers once Send
// returns. The empty case skips memcpy, which must not be given null pointers even for zero bytes.
core::Array<std::byte> CopyOf(core::Span<std::byte const> bytes)
{
    core::Array<std::byte> copy;
    copy.Resize(bytes.Size());
    if (!bytes.IsEmpty())
        std::memcpy(copy.Data(), bytes.Data(), bytes.Size());
    return copy;
}

} // namespace

// Tells whether a is newer than b when sequences wrap: 2 is newer than 65535, as they lie 65533
// apart. At exactly 32768 apart the larger number counts as newer, so the two directions never
// both hold.
bool ReliableTransport::SeqGreater(u16 a, u16 b) noexcept
{
    return (a > b && a - b <= 32768) || (a < b && b - a > 32768);
}

u32 ReliableTransport::FragPayloadLimit() const noexcept
{
    // The 64 bytes leave room for message headers: 1200 gives fragments of up to 1136, and 1136
    // plus the reliable allowance of 24 still fits the budget. The result is never 0, since Send
    // divides by it.
    return m_config.maxPayloadBytes >= 66 ? m_config.maxPayloadBytes - 64 : 1;
}

void ReliableTransport::LogOversizedMessage(u32 peer)
{
    // One flag serves the whole transport, so only the first such message from any peer is logged.
    if (m_warnedOversized)
        return;
    m_warnedOversized = true;
    core::Logf(core::LogLevel::Warning, u8"Net", u8"peer {}: fragmented message over maxMessageBytes {}, dropped", peer,
               m_config.maxMessageBytes);
}

bool ReliableTransport::Send(u32 peer, u8 channel, core::Span<std::byte const> bytes, Reliability reliability)
{
    Connection* connection = FindByPeer(peer);
    if (connection == nullptr || connection->state == ConnectionState::Disconnected)
        return false;
    usize const size = bytes.Size();
    if (size > m_config.maxMessageBytes)
    {
        core::Logf(core::LogLevel::Warning, u8"Net", u8"message {} B exceeds maxMessageBytes {} - dropped", size,
                   m_config.maxMessageBytes);
        return false;
    }
    usize const limit = FragPayloadLimit();
    if (reliability == Reliability::ReliableOrdered)
    {
        // Rounds up: 3000 bytes at a limit of 1136 make three fragments of 1136, 1136 and 728. An
        // empty message still takes one entry so that it is delivered.
        usize const count = size == 0 ? 1 : (size + limit - 1) / limit;
        // Each fragment counts as one entry, and the check comes before any is queued, so a
        // message is never queued in part. Dropping a reliable message would stall everything
        // ordered behind it, so the connection is ended instead.
        if (connection->reliableLive + count > m_config.maxQueuedReliable)
        {
            core::Logf(core::LogLevel::Warning, u8"Net",
                       u8"peer {}: {} reliable messages unacked, over maxQueuedReliable {}, disconnecting", peer,
                       connection->reliableLive, m_config.maxQueuedReliable);
            SendControl(*connection, PacketType::Disconnect);
            MarkDisconnected(*connection, true);
            return false;
        }
        bool const fragmented = size > limit;
        u32 const group = fragmented ? connection->nextFragmentGroup++ : 0;
        for (usize i = 0; i < count; ++i)
        {
            usize const begin = i * limit;
            usize const end = begin + limit < size ? begin + limit : size;
            OutMessage& message = connection->reliableQueue.EmplaceBack();
            message.channel = channel;
            message.reliable = true;
            // Each fragment has its own consecutive sequence, so the receiver's ordinary ordering
            // also puts fragments in order.
            message.sequence = connection->nextReliableSequence++;
            message.fragment = fragmented;
            message.fragmentGroup = group;
            message.fragmentIndex = static_cast<u32>(i);
            message.fragmentCount = static_cast<u32>(count);
            message.bytes = CopyOf({bytes.Data() + begin, end - begin});
            ++connection->reliableLive;
        }
        return true;
    }
    if (size > limit)
    {
        core::Logf(core::LogLevel::Warning, u8"Net", u8"unreliable message {} B exceeds one datagram ({} B) - dropped",
                   size, limit);
        return false;
    }
    OutMessage& message = connection->unreliableQueue.EmplaceBack();
    message.channel = channel;
    if (reliability == Reliability::Sequenced)
    {
        // Each channel counts on its own from 0, wrapping at 65536. The value is copied out before
        // InsertOrAssign, which may change the map's storage.
        u16* next = connection->sendSequences.Find(channel);
        u16 const sequence = next != nullptr ? *next : 0;
        connection->sendSequences.InsertOrAssign(channel, static_cast<u16>(sequence + 1));
        message.sequence = sequence;
        message.sequenced = true;
    }
    message.bytes = CopyOf(bytes);
    return true;
}

// With a measured round trip the wait is 1.5 times that, so 80 ms gives 120. Before the first ack
// it doubles with each send: by default 200 after one, 800 after three, and 1600 cut to 1000 after
// four. Both results are kept between minResendMs and maxResendMs.
double ReliableTransport::ResendTimeout(Connection const& connection, OutMessage const& message) const
{
    double t = 0.0;
    if (connection.hasRtt)
    {
        t = 1.5 * connection.rttMs;
    }
    else
    {
        t = m_config.initialResendMs;
        for (u32 i = 1; i < message.sendCount && t < m_config.maxResendMs; ++i)
            t *= 2.0;
    }
    if (t < m_config.minResendMs)
        return m_config.minResendMs;
    return t < m_config.maxResendMs ? t : m_config.maxResendMs;
}

bool ReliableTransport::InSendWindow(Connection const& connection, OutMessage const& message) const
{
    if (connection.reliableHead >= connection.reliableQueue.Size())
        return false;
    u16 const first = connection.reliableQueue[connection.reliableHead].sequence;
    return Distance(first, message.sequence) < kWindow;
}

bool ReliableTransport::AnyReliableDue(Connection const& connection) const
{
    core::Array<OutMessage> const& queue = connection.reliableQueue;
    if (connection.reliableHead >= queue.Size())
        return false;
    // The window starts at the oldest unacked message and wraps with the sequence: from 65000 it
    // runs to 487. Entries are in sequence order, so the first one outside ends the search.
    u16 const first = queue[connection.reliableHead].sequence;
    for (usize i = connection.reliableHead; i < queue.Size(); ++i)
    {
        OutMessage const& message = queue[i];
        if (Distance(first, message.sequence) >= kWindow)
            return false;
        if (!message.acked && m_now - message.lastSentMs >= ResendTimeout(connection, message))
            return true;
    }
    return false;
}

// Builds and sends one packet: acks, then due reliable messages, then unreliable ones in the space
// left. It returns true when a due reliable message did not fit; calling again with the same
// scanFrom continues from that message.
bool ReliableTransport::SendDataPacket(Connection& connection, usize& scanFrom)
{
    BitWriter& writer = m_packetWriter;
    writer.Reset();
    WriteHeader(writer, PacketType::Data, connection.token);
    // A resent message travels under a new packet sequence while keeping its own, so an ack names
    // one particular transmission.
    u16 const sequence = connection.nextPacketSequence++;
    writer.WriteU16(sequence);
    writer.WriteBool(connection.receivedAny);
    if (connection.receivedAny)
    {
        writer.WriteU16(connection.latestReceived);
        writer.WriteU32(connection.receivedBits);
    }

    // This packet's ring slot is overwritten now; its list keeps its storage.
    SentPacket& slot = connection.sent[sequence % kSentRing];
    slot.reliableSequences.Clear();
    core::Array<usize>& reliableTaken = m_takenScratch;
    reliableTaken.Clear();

    // Entries before `scanFrom` were taken or found not due earlier in this
    // update, and time stands still within one.
    u32 budget = m_config.maxPayloadBytes;
    bool moreDue = false;
    core::Array<OutMessage>& queue = connection.reliableQueue;
    usize i = scanFrom > connection.reliableHead ? scanFrom : connection.reliableHead;
    if (connection.reliableHead < queue.Size())
    {
        u16 const first = queue[connection.reliableHead].sequence;
        for (; i < queue.Size(); ++i)
        {
            OutMessage& message = queue[i];
            if (Distance(first, message.sequence) >= kWindow)
                break;
            if (message.acked || m_now - message.lastSentMs < ResendTimeout(connection, message))
                continue;
            // Stopping here, and not looking for a smaller message further on, lets the next
            // packet resume exactly at this one. After a 1136-byte fragment, for example, only 40
            // of 1200 bytes are left.
            if (message.bytes.Size() + kReliableAllowance > budget)
            {
                moreDue = true;
                break;
            }
            budget -= static_cast<u32>(message.bytes.Size()) + kReliableAllowance;
            message.lastSentMs = m_now;
            ++message.sendCount;
            reliableTaken.PushBack(i);
            slot.reliableSequences.PushBack(message.sequence);
        }
    }
    scanFrom = i;

    // Unreliable messages are taken from the front up to the first that does not fit, so those
    // that leave form a prefix. They are sent once and not kept for resending.
    usize unreliableTaken = 0;
    usize unreliableDropped = 0;
    for (OutMessage const& message : connection.unreliableQueue)
    {
        if (message.bytes.Size() + kUnreliableAllowance > budget)
            break;
        budget -= static_cast<u32>(message.bytes.Size()) + kUnreliableAllowance;
        ++unreliableTaken;
    }
    // A message too big even for an otherwise empty packet would block the queue for good. With
    // maxPayloadBytes 10 the limit is 1, and 1 + 12 is already over the budget.
    if (unreliableTaken == 0 && !connection.unreliableQueue.IsEmpty() &&
        connection.unreliableQueue[0].bytes.Size() + kUnreliableAllowance > m_config.maxPayloadBytes)
        unreliableDropped = 1;

    // The count precedes the messages, which is why they are chosen first and written in a second
    // pass. ReceiveData reads the fields in this same order.
    writer.WriteVarU32(static_cast<u32>(reliableTaken.Size() + unreliableTaken));
    for (usize index : reliableTaken)
    {
        OutMessage const& message = queue[index];
        writer.WriteU8(message.channel);
        writer.WriteBool(true);
        writer.WriteU16(message.sequence);
        writer.WriteBool(message.fragment);
        if (message.fragment)
        {
            writer.WriteVarU32(message.fragmentGroup);
            writer.WriteVarU32(message.fragmentIndex);
            writer.WriteVarU32(message.fragmentCount);
        }
        writer.WriteVarU32(static_cast<u32>(message.bytes.Size()));
        writer.WriteBytes({message.bytes.Data(), message.bytes.Size()});
    }
    for (usize k = 0; k < unreliableTaken; ++k)
    {
        OutMessage const& message = connection.unreliableQueue[k];
        writer.WriteU8(message.channel);
        writer.WriteBool(false);
        writer.WriteBool(message.sequenced);
        if (message.sequenced)
            writer.WriteU16(message.sequence);
        writer.WriteVarU32(static_cast<u32>(message.bytes.Size()));
        writer.WriteBytes({message.bytes.Data(), message.bytes.Size()});
    }

    RecordSent(connection, sequence);
    RawSend(connection, writer.Data());

    usize const leaving = unreliableTaken + unreliableDropped;
    core::Array<OutMessage>& unreliable = connection.unreliableQueue;
    if (leaving == unreliable.Size())
    {
        unreliable.Clear();
    }
    else if (leaving > 0)
    {
        for (usize k = leaving; k < unreliable.Size(); ++k)
            unreliable[k - leaving] = std::move(unreliable[k]);
        unreliable.Resize(unreliable.Size() - leaving);
    }
    return moreDue;
}

// Completes the slot whose message list SendDataPacket has already filled, so that list is not
// cleared here. The packet that used the slot before can no longer be acknowledged.
void ReliableTransport::RecordSent(Connection& connection, u16 sequence)
{
    SentPacket& slot = connection.sent[sequence % kSentRing];
    slot.used = true;
    slot.acked = false;
    slot.sequence = sequence;
    slot.sentMs = m_now;
}

void ReliableTransport::ReceiveData(Connection& connection, BitReader& reader)
{
    u16 const sequence = reader.ReadU16();
    bool const hasAcks = reader.ReadBool();
    if (hasAcks)
    {
        u16 const ack = reader.ReadU16();
        u32 const bits = reader.ReadU32();
        if (reader.Ok())
            ProcessAcks(connection, ack, bits);
    }
    if (!reader.Ok())
        return;
    UpdateReceivedhistory(connection, sequence);

    u32 const count = reader.ReadVarU32();
    u32 const peer = connection.id;
    for (u32 i = 0; i < count && reader.Ok(); ++i)
    {
        BufferedIn message;
        message.channel = reader.ReadU8();
        bool const reliable = reader.ReadBool();
        bool sequenced = false;
        if (reliable)
        {
            message.sequence = reader.ReadU16();
            message.fragment = reader.ReadBool();
            if (message.fragment)
            {
                message.group = reader.ReadVarU32();
                message.index = reader.ReadVarU32();
                message.count = reader.ReadVarU32();
            }
        }
        else
        {
            sequenced = reader.ReadBool();
            if (sequenced)
                message.sequence = reader.ReadU16();
        }
        u32 const length = reader.ReadByteCount();
        // The length is checked before the resize, so a packet cannot ask for a buffer larger than
        // maxPayloadBytes.
        if (!reader.Ok() || length > m_config.maxPayloadBytes)
            return;
        message.bytes.Resize(length);
        reader.ReadBytes({message.bytes.Data(), message.bytes.Size()});
        if (!reader.Ok())
            return;
        // Delivery may disconnect nothing, but it may queue events: the
        // connection record itself stays where it is during one packet.
        if (reliable)
            DeliverReliable(connection, std::move(message));
        else if (!sequenced || TakeSequenced(connection, message.channel, message.sequence))
            PushEvent(NetEventKind::Message, peer, message.channel, std::move(message.bytes));
    }
}

// Bit i stands for packet ack - i - 1: ack 100 with bits 0b101 acknowledges 100, 99 and 97. The
// front of the queue moves once, after the whole batch.
void ReliableTransport::ProcessAcks(Connection& connection, u16 ack, u32 bits)
{
    AckOne(connection, ack);
    for (u32 i = 0; i < 32; ++i)
        if ((bits >> i) & 1u)
            AckOne(connection, static_cast<u16>(ack - i - 1));
    CompactReliableQueue(connection);
}

void ReliableTransport::AckOne(Connection& connection, u16 sequence)
{
    SentPacket& slot = connection.sent[sequence % kSentRing];
    // The slot may by now belong to a newer packet, hence the sequence check. The same ack is
    // repeated in later packets, and the flag makes it count once.
    if (!slot.used || slot.sequence != sequence || slot.acked)
        return;
    slot.acked = true;
    double const sample = m_now - slot.sentMs;
    // The first sample is taken whole, later ones weigh a tenth: an rtt of 100 with a sample of
    // 200 becomes 110.
    connection.rttMs = connection.hasRtt ? 0.9 * connection.rttMs + 0.1 * sample : sample;
    connection.hasRtt = true;
    for (u16 const carried : slot.reliableSequences)
        AckReliableMessage(connection, carried);
}

void ReliableTransport::AckReliableMessage(Connection& connection, u16 sequence)
{
    core::Array<OutMessage>& queue = connection.reliableQueue;
    if (connection.reliableHead >= queue.Size())
        return;
    // The queue holds consecutive sequences in order, some flagged: search by
    // distance from the front.
    u16 const first = queue[connection.reliableHead].sequence;
    // A sequence just behind the front wraps to a huge distance: front 10 and sequence 9 give
    // 65535. It then matches nothing below and is ignored.
    u16 const wanted = Distance(first, sequence);
    // Until entries further in are dropped, a sequence sits at its distance from the front.
    usize const guess = connection.reliableHead + wanted;
    if (guess < queue.Size() && queue[guess].sequence == sequence)
    {
        // Several packets may have carried the message, so reliableLive drops only on the first
        // ack. The bytes are freed now, the entry itself later.
        if (!queue[guess].acked)
        {
            queue[guess].acked = true;
            queue[guess].bytes.Destroy();
            --connection.reliableLive;
        }
        return;
    }
    // Reached when compaction has left gaps. The search compares distances from the front, since
    // raw sequences stop being sorted where they wrap.
    usize low = connection.reliableHead;
    usize high = queue.Size();
    while (low < high)
    {
        usize const middle = low + (high - low) / 2;
        if (Distance(first, queue[middle].sequence) < wanted)
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= queue.Size() || queue[low].sequence != sequence || queue[low].acked)
        return;
    queue[low].acked = true;
    queue[low].bytes.Destroy();
    --connection.reliableLive;
}

void ReliableTransport::CompactReliableQueue(Connection& connection)
{
    core::Array<OutMessage>& queue = connection.reliableQueue;
    // After this loop the head is the oldest unacked entry, which the send window is measured
    // from.
    while (connection.reliableHead < queue.Size() && queue[connection.reliableHead].acked)
        ++connection.reliableHead;
    if (connection.reliableHead == queue.Size())
    {
        queue.Clear();
        connection.reliableHead = 0;
        return;
    }
    // Flagged entries further in are dropped once they are many, so the
    // front moves in amortised constant time.
    usize const stale = queue.Size() - connection.reliableLive;
    // With 200 entries and 90 live, 110 are stale, at least 64 and at least half, so the queue is
    // compacted. With 150 live the 50 stale ones stay.
    if (stale < 64 || stale * 2 < queue.Size())
        return;
    usize kept = 0;
    for (usize i = connection.reliableHead; i < queue.Size(); ++i)
        if (!queue[i].acked)
            queue[kept++] = std::move(queue[i]);
    queue.Resize(kept);
    connection.reliableHead = 0;
}

void ReliableTransport::UpdateReceivedhistory(Connection& connection, u16 sequence)
{
    if (!connection.receivedAny)
    {
        connection.receivedAny = true;
        connection.latestReceived = sequence;
        connection.receivedBits = 0;
        return;
    }
    if (SeqGreater(sequence, connection.latestReceived))
    {
        u16 const d = Distance(connection.latestReceived, sequence);
        // The old latest packet becomes bit d - 1: going from 10 to 13 shifts by 3 and sets bit 2,
        // which stands for 10. A jump of 32 or more clears the history, as shifting a 32-bit value
        // that far is undefined.
        connection.receivedBits = d >= 32 ? 0u : (connection.receivedBits << d) | (1u << (d - 1));
        connection.latestReceived = sequence;
        return;
    }
    u16 const d = Distance(sequence, connection.latestReceived);
    // A late packet fills its own bit: 11 after 13 sets bit 1. A repeat of the latest has distance
    // 0 and changes nothing, and beyond 32 there is no bit left.
    if (d >= 1 && d <= 32)
        connection.receivedBits |= 1u << (d - 1);
}

// Hands reliable messages on once each and in order. If 5 is expected, 7 and 6 are buffered as
// they arrive; when 5 comes, 5, 6 and 7 are released and 8 is expected next. Sequences behind the
// expected one are duplicates.
void ReliableTransport::DeliverReliable(Connection& connection, BufferedIn message)
{
    u16& expected = connection.nextExpected;
    if (SeqGreater(expected, message.sequence))
        return;
    if (message.sequence == expected)
    {
        ReleaseMessage(connection, std::move(message));
        ++expected;
        core::Array<BufferedIn>& buffered = connection.buffered;
        for (;;)
        {
            usize found = buffered.Size();
            for (usize i = 0; i < buffered.Size() && found == buffered.Size(); ++i)
                if (buffered[i].sequence == expected)
                    found = i;
            if (found == buffered.Size())
                break;
            BufferedIn next = std::move(buffered[found]);
            // The swap disturbs the buffer's order, which is fine because each lookup scans by
            // sequence.
            buffered.RemoveAtSwap(found);
            ReleaseMessage(connection, std::move(next));
            ++expected;
        }
        return;
    }
    // This bounds the buffer to 1023 messages, together with the duplicate check below.
    if (Distance(expected, message.sequence) > kWindow - 1)
        return;
    for (BufferedIn const& held : connection.buffered)
        if (held.sequence == message.sequence)
            return;
    connection.buffered.PushBack(std::move(message));
}

// Messages arrive here in sequence order, so the fragments of one message follow each other and a
// single reassembly per connection is enough. After a failure the remaining fragments are ignored
// until one with index 0 starts a new message.
void ReliableTransport::ReleaseMessage(Connection& connection, BufferedIn message)
{
    Reassembly& reassembly = connection.reassembly;
    if (!message.fragment)
    {
        PushEvent(NetEventKind::Message, connection.id, message.channel, std::move(message.bytes));
        return;
    }
    if (message.index == 0)
    {
        // Send never makes an empty fragment, so a message within maxMessageBytes cannot have more
        // fragments than bytes.
        if (message.count == 0 || message.count > m_config.maxMessageBytes)
        {
            reassembly.active = false;
            reassembly.bytes.Clear();
            LogOversizedMessage(connection.id);
            return;
        }
        reassembly.active = true;
        reassembly.group = message.group;
        reassembly.received = 0;
        reassembly.count = message.count;
        reassembly.channel = message.channel;
        reassembly.bytes.Clear();
    }
    else if (!reassembly.active)
    {
        return;
    }
    if (message.group != reassembly.group || message.index != reassembly.received)
    {
        reassembly.active = false;
        reassembly.bytes.Clear();
        return;
    }
    // Tested before appending, so the assembled bytes never exceed the limit whatever count the
    // first fragment announced.
    if (reassembly.bytes.Size() + message.bytes.Size() > m_config.maxMessageBytes)
    {
        reassembly.active = false;
        reassembly.bytes.Destroy();
        LogOversizedMessage(connection.id);
        return;
    }
    usize const start = reassembly.bytes.Size();
    reassembly.bytes.Resize(start + message.bytes.Size());
    for (usize i = 0; i < message.bytes.Size(); ++i)
        reassembly.bytes[start + i] = message.bytes[i];
    ++reassembly.received;
    if (reassembly.received == reassembly.count)
    {
        PushEvent(NetEventKind::Message, connection.id, reassembly.channel, std::move(reassembly.bytes));
        // The bytes were moved into the event, so the next message starts from a fresh array.
        reassembly.bytes = core::Array<std::byte>();
        reassembly.active = false;
    }
}

// Accepts only messages newer than the last one taken on the channel: after 7, 9 is accepted and a
// late 8 is dropped. The first message on a channel is accepted whatever its sequence.
bool ReliableTransport::TakeSequenced(Connection& connection, u8 channel, u16 sequence)
{
    u16* stored = connection.receivedSequences.Find(channel);
    if (stored != nullptr && !SeqGreater(sequence, *stored))
        return false;
    connection.receivedSequences.InsertOrAssign(channel, sequence);
    return true;
}

} // namespace foundation::net
