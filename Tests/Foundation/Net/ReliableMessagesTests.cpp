/*
 * Drives ReliableTransport over a simulated datagram network and checks what crosses the wire,
 * what comes out as events and what is logged. The fixture tests put a hand-driven peer against
 * one server, so packet numbers, acknowledgements and fragments are exact; they depend on the
 * handshake in SetUp and on Step to move packets and time. The later tests mostly join two
 * transports instead, and cover the queue limit, resend timing and links that lose, duplicate and
 * reorder. Time is simulated: a test has to advance the network and update the transports for
 * packets to flow.
 */
#include "Foundation/Net/ReliableTransport.h"
#include "Foundation/Net/SimDatagramNetwork.h"
#include "NetTestPeers.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

using namespace foundation;
using namespace foundation::net;
using namespace foundation::net::testpeers;

// A server transport and a raw peer joined over a lossless simulated network.
class ReliableMessagesTests : public ::testing::Test
{
protected:
    // Walks the handshake by hand: a request with cookie 0 brings a challenge, and echoing its
    // cookie brings ConnectAccept and one event, whose peer id the tests send to. Step(0) delivers
    // without letting time pass. Packets and events are drained here, so a test starts with empty
    // queues.
    void SetUp() override
    {
        server.SetAccepting(true);
        peer.Send(CookiePacket(Type::ConnectRequest, peer.token, 0));
        Step(0);
        std::vector<RawPacket> const challenge = peer.Take();
        ASSERT_EQ(challenge.size(), 1u);
        peer.Send(CookiePacket(Type::ConnectRequestWithCookie, peer.token, challenge[0].cookie));
        Step(0);
        ASSERT_EQ(peer.Take().at(0).type, Type::ConnectAccept);
        std::vector<NetEvent> const joined = Drain(server);
        ASSERT_EQ(joined.size(), 1u);
        id = joined[0].peer;
    }

    // Delivers what is in flight, runs the server, delivers its answers.
    void Step(float dtMs)
    {
        // The first Advance must come before Update so the server sees the peer's packets in this
        // step, and the second after it so the peer can take the answers at once.
        network.Advance(0);
        server.Update(dtMs);
        network.Advance(0);
    }

    // Flattens the packets into their messages, in arrival order. Headers and acknowledgements are
    // lost, so tests that need a packet's sequence or ack call Step and peer.Take themselves.
    std::vector<RawMessage> MessagesFromServer(float dtMs = 1)
    {
        Step(dtMs);
        std::vector<RawMessage> messages;
        for (RawPacket& packet : peer.Take())
            for (RawMessage& message : packet.messages)
                messages.push_back(std::move(message));
        return messages;
    }

    // Takes all queued events but keeps just the message bodies; a Disconnected event is dropped
    // silently here.
    std::vector<std::vector<std::byte>> Delivered()
    {
        std::vector<std::vector<std::byte>> out;
        for (NetEvent const& event : Drain(server))
            if (event.kind == NetEventKind::Message)
                out.push_back(ToVector({event.data.Data(), event.data.Size()}));
        return out;
    }

    // Declaration order matters: the network makes the sockets, the server is built on its socket,
    // and the peer aims at the server's endpoint.
    SimDatagramNetwork network{core::DefaultAllocator(), SimConditions{}};
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* peerSocket = network.CreateSocket();
    ReliableTransport server{*serverSocket, ReliableConfig{}};
    RawPeer peer{*peerSocket, serverSocket->LocalEndpoint()};
    u32 id = 0;
    u16 nextPacket = 0;
};

// 1136 bytes is the most one fragment carries: 1137 gives 1136 + 1, and 262144 gives 230 * 1136 =
// 261280 plus 864 in the 231st. An empty message still travels, as one unfragmented message.
TEST_F(ReliableMessagesTests, ReliableMessagesSplitIntoFragmentsOfTheLimit)
{
    struct Case
    {
        std::size_t size;
        std::size_t fragments;
        std::size_t lastBytes;
    };
    for (Case const c : {Case{1136, 1, 1136}, Case{1137, 2, 1}, Case{262144, 231, 864}, Case{0, 1, 0}})
    {
        server.Send(id, 3, View(Filled(c.size)), Reliability::ReliableOrdered);
        std::vector<RawMessage> got;
        // A burst may take several updates. The loop stays within 10 ms a case, 40 ms in all,
        // below the 200 ms first resend, so unacknowledged messages of earlier cases do not show
        // up again in got.
        for (int update = 0; update < 10 && got.size() < c.fragments; ++update)
            for (RawMessage& message : MessagesFromServer())
                got.push_back(std::move(message));
        ASSERT_EQ(got.size(), c.fragments) << c.size;
        EXPECT_EQ(got[0].fragment, c.fragments > 1) << c.size;
        EXPECT_EQ(got[0].count, c.fragments) << c.size;
        EXPECT_EQ(got[0].bytes.size(), c.fragments > 1 ? 1136u : c.size) << c.size;
        EXPECT_EQ(got.back().bytes.size(), c.lastBytes) << c.size;
        EXPECT_EQ(got.back().index, c.fragments - 1) << c.size;
    }
}

// Both limits are tried one byte over: a reliable message may be split up to 262144 bytes, while
// the unreliable kinds must fit one datagram. The last send sits exactly on 1136 and is the one
// that goes out.
TEST_F(ReliableMessagesTests, OversizedMessagesAreDroppedWithTheirWarnings)
{
    foundation::testing::LogCapture log;
    server.Send(id, 1, View(Filled(262145)), Reliability::ReliableOrdered);
    server.Send(id, 1, View(Filled(1137)), Reliability::Unreliable);
    server.Send(id, 1, View(Filled(1137)), Reliability::Sequenced);
    server.Send(id, 1, View(Filled(1136)), Reliability::Unreliable);
    std::vector<RawMessage> const sent = MessagesFromServer();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.size(), 1136u);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Net"),
              (std::vector<std::string>{"message 262145 B exceeds maxMessageBytes 262144 - dropped",
                                        "unreliable message 1137 B exceeds one datagram (1136 B) - dropped",
                                        "unreliable message 1137 B exceeds one datagram (1136 B) - dropped"}));
}

// No Step runs between the sends, so nothing can be acknowledged and the unacked count equals the
// number of calls. The 16385th ends the connection inside Send itself: the event is there without
// an Update.
TEST_F(ReliableMessagesTests, TooManyUnackedReliableMessagesDisconnectThePeer)
{
    foundation::testing::LogCapture log;
    std::vector<std::byte> const one(1, std::byte{1});
    for (int i = 0; i < 16384; ++i)
        server.Send(id, 1, View(one), Reliability::ReliableOrdered);
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "Net").empty());
    server.Send(id, 1, View(one), Reliability::ReliableOrdered);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Net"),
              (std::vector<std::string>{
                  "peer 1: 16384 reliable messages unacked, over maxQueuedReliable 16384, disconnecting"}));
    std::vector<NetEvent> const events = Drain(server);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, NetEventKind::Disconnected);
    // Update has not run since the sends, so the queued messages did not go out and Disconnect is
    // the sole packet in flight.
    network.Advance(0);
    std::vector<RawPacket> const sent = peer.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Type::Disconnect);
}

// Just 10 bytes of each message arrive; the announced count of 262145 fragments is what breaks the
// limit, by one. The second group does the same and adds no second warning.
TEST_F(ReliableMessagesTests, OversizedReassemblyWarnsOncePerTransport)
{
    foundation::testing::LogCapture log;
    peer.SendData(nextPacket++, {Fragment(0, 0, 0, 262145, Filled(10))});
    peer.SendData(nextPacket++, {Fragment(1, 1, 0, 262145, Filled(10))});
    Step(1);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Net"),
              (std::vector<std::string>{"peer 1: fragmented message over maxMessageBytes 262144, dropped"}));
}

// Message 2 comes early and has to wait for 1, then comes twice more, and 0 once more. The packets
// have fresh packet numbers, so the repeats must be caught by message sequence, not as duplicate
// packets.
TEST_F(ReliableMessagesTests, ReliableMessagesArriveOnceAndInOrder)
{
    peer.SendData(nextPacket++, {Reliable(0, Filled(1, 0)), Reliable(2, Filled(1, 2))});
    peer.SendData(nextPacket++, {Reliable(1, Filled(1, 1)), Reliable(2, Filled(1, 2))});
    peer.SendData(nextPacket++, {Reliable(2, Filled(1, 2)), Reliable(0, Filled(1, 0))});
    Step(1);
    EXPECT_EQ(Delivered(), (std::vector<std::vector<std::byte>>{Filled(1, 0), Filled(1, 1), Filled(1, 2)}));
}

// Sequence 0 is expected next, so 1023 is the last one kept and 1024 falls just outside. The
// window moves as messages are delivered, which is why the same 1024 is accepted at the end.
TEST_F(ReliableMessagesTests, TheReceiveWindowBuffers1023AheadAndDrops1024)
{
    peer.SendData(nextPacket++, {Reliable(1024, Filled(1, 99)), Reliable(1023, Filled(1, 98))});
    Step(1);
    EXPECT_TRUE(Delivered().empty());
    // Fills the gap 0 to 1022 in eleven packets, the last holding 1000 to 1022. Together with the
    // buffered 1023 that frees 1024 messages at once.
    for (u16 sequence = 0; sequence < 1023; sequence += 100)
    {
        std::vector<RawMessage> batch;
        for (u16 s = sequence; s < sequence + 100 && s < 1023; ++s)
            batch.push_back(Reliable(s, {}));
        peer.SendData(nextPacket++, batch);
    }
    Step(1);
    std::vector<std::vector<std::byte>> const first = Delivered();
    ASSERT_EQ(first.size(), 1024u);
    EXPECT_EQ(first.back(), Filled(1, 98));
    peer.SendData(nextPacket++, {Reliable(1024, Filled(1, 99))});
    Step(1);
    EXPECT_EQ(Delivered(), (std::vector<std::vector<std::byte>>{Filled(1, 99)}));
}

// On channel 1 the newest number goes to 5, then 6, and 3 is dropped in between. Channels 2 and 3
// take 5 and 3 although channel 1 is at 6, so the channels keep separate numbers. The two equal
// unsequenced messages both arrive, as repeats of that kind are not filtered.
TEST_F(ReliableMessagesTests, SequencedMessagesDropOlderOnesPerChannel)
{
    peer.SendData(nextPacket++, {Unreliable(Filled(1, 5), 1, true, 5), Unreliable(Filled(1, 3), 1, true, 3),
                                 Unreliable(Filled(1, 6), 1, true, 6), Unreliable(Filled(1, 15), 2, true, 5),
                                 Unreliable(Filled(1, 13), 3, true, 3), Unreliable(Filled(1, 7), 1, false),
                                 Unreliable(Filled(1, 7), 1, false)});
    Step(1);
    EXPECT_EQ(Delivered(), (std::vector<std::vector<std::byte>>{Filled(1, 5), Filled(1, 6), Filled(1, 15),
                                                                Filled(1, 13), Filled(1, 7), Filled(1, 7)}));
}

// The reliable sequences 0, 1, 2 have no gap, so the break is in the fragment index alone: 0, 1, 3
// of 4. Nothing is delivered, yet those sequences are used up and group 1 goes on from 3.
TEST_F(ReliableMessagesTests, AnIndexJumpAbandonsTheReassemblyAndANewGroupStartsOver)
{
    peer.SendData(nextPacket++, {Fragment(0, 0, 0, 4, Filled(3, 1)), Fragment(1, 0, 1, 4, Filled(3, 2)),
                                 Fragment(2, 0, 3, 4, Filled(3, 3))});
    Step(1);
    EXPECT_TRUE(Delivered().empty());
    peer.SendData(nextPacket++, {Fragment(3, 1, 0, 2, Filled(2, 4)), Fragment(4, 1, 1, 2, Filled(1, 5))});
    Step(1);
    std::vector<std::byte> whole = Filled(2, 4);
    whole.push_back(Filled(1, 5)[0]);
    EXPECT_EQ(Delivered(), (std::vector<std::vector<std::byte>>{whole}));
}

// The message sent with value 7 must not use up a sequenced number, or the next one on channel 4
// would start at 1. Channel 4 then counts 0, 1 while channel 5 starts at its own 0.
TEST_F(ReliableMessagesTests, UnknownReliabilityIsUnreliableAndSequencedNumbersArePerChannel)
{
    server.Send(id, 4, View(Filled(2)), static_cast<Reliability>(7));
    server.Send(id, 4, View(Filled(2)), Reliability::Sequenced);
    server.Send(id, 5, View(Filled(2)), Reliability::Sequenced);
    server.Send(id, 4, View(Filled(2)), Reliability::Sequenced);
    std::vector<RawMessage> const sent = MessagesFromServer();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_FALSE(sent[0].reliable);
    EXPECT_FALSE(sent[0].sequenced);
    EXPECT_TRUE(sent[1].sequenced);
    EXPECT_EQ(sent[1].sequence, 0);
    EXPECT_EQ(sent[2].sequence, 0);
    EXPECT_EQ(sent[3].sequence, 1);
}

TEST_F(ReliableMessagesTests, ResendsWait200MsWithoutASampleAndThenFollowTheRoundTrip)
{
    // Milliseconds until a packet carries a message again, and that packet's sequence.
    auto nextCarrier = [&](int limitMs) {
        // Time goes in 1 ms steps so the returned count is exact. Reaching the limit without a
        // message gives -1, which fails the comparisons below.
        for (int ms = 1; ms <= limitMs; ++ms)
        {
            Step(1);
            for (RawPacket const& packet : peer.Take())
                if (!packet.messages.empty())
                    return std::pair<int, u16>(ms, packet.sequence);
        }
        return std::pair<int, u16>(-1, 0);
    };
    server.Send(id, 1, View(Filled(4)), Reliability::ReliableOrdered);
    ASSERT_EQ(nextCarrier(1).first, 1);
    // Keep-alives go out meanwhile, empty.
    std::pair<int, u16> const resend = nextCarrier(400);
    EXPECT_EQ(resend.first, 200);

    // The server lets 10 ms pass after the resend, and Step(0) handles the acknowledgement with no
    // further time, so the first sample is exactly 10 ms. The ack names the resend's packet;
    // naming the first send's would measure 210.
    Step(10);
    peer.SendData(nextPacket++, {}, true, resend.second, 0);
    Step(0);
    EXPECT_FLOAT_EQ(server.Stats(id).rttMs, 10.0f);

    server.Send(id, 1, View(Filled(4)), Reliability::ReliableOrdered);
    ASSERT_EQ(nextCarrier(1).first, 1);
    // One and a half round trips would be 15 ms, so the 20 ms minimum decides.
    EXPECT_EQ(nextCarrier(400).first, 20);
}

// Bit d - 1 stands for the packet d before ack: 1 behind is bit 0, 31 behind is bit 30. Numbers
// skipped between the two packets leave their bits clear.
TEST_F(ReliableMessagesTests, AckBitsFollowTheNewestPacket)
{
    struct Case
    {
        u16 ahead;
        u32 bits;
    };
    for (Case const c : {Case{32, 0u}, Case{31, 1u << 30}, Case{1, 1u}})
    {
        u16 const base = nextPacket;
        peer.SendData(base, {});
        peer.SendData(static_cast<u16>(base + c.ahead), {});
        nextPacket = static_cast<u16>(base + c.ahead + 1);
        Step(1);
        std::vector<RawPacket> const packets = peer.Take();
        ASSERT_FALSE(packets.empty());
        EXPECT_TRUE(packets.back().hasAcks);
        EXPECT_EQ(packets.back().ack, static_cast<u16>(base + c.ahead)) << c.ahead;
        // Keeps the lowest c.ahead bits, which reach back to base; higher ones belong to earlier
        // cases. For ahead 1 the mask is 1. Shifting a u32 by 32 is undefined, so 32 takes its own
        // path and keeps all bits.
        EXPECT_EQ(packets.back().ackBits & ~(c.ahead >= 32 ? 0u : ~0u << c.ahead), c.bits) << c.ahead;
    }
}

// Serial-number order of RFC 1982 over 16 bits: s1 comes before s2 when
// (s1 < s2 and s2 - s1 < 2^15) or (s1 > s2 and s1 - s2 > 2^15).
bool SerialBefore(u16 s1, u16 s2)
{
    // The operands are promoted to int, so the subtractions do not wrap. 65535 comes before 0
    // because 65535 - 0 > 32768. Numbers exactly 32768 apart are ordered neither way, so sorting
    // with this needs values that lie within half the space.
    return (s1 < s2 && s2 - s1 < 32768) || (s1 > s2 && s1 - s2 > 32768);
}

// Two bytes, low one first, tell all 65536 sequences apart; Filled(1, s) would repeat after 256.
std::vector<std::byte> Tagged(u16 sequence)
{
    return {static_cast<std::byte>(sequence & 0xFF), static_cast<std::byte>(sequence >> 8)};
}

TEST_F(ReliableMessagesTests, PacketAcksCountAcrossTheWrapAsSerialNumbers)
{
    // The first data packet of a connection may carry any sequence; these
    // straddle 65535 -> 0 with 65535 missing until the end.
    peer.SendData(65533, {});
    peer.SendData(65534, {});
    peer.SendData(0, {});
    peer.SendData(1, {});
    Step(1);
    std::vector<RawPacket> packets = peer.Take();
    ASSERT_FALSE(packets.empty());
    ASSERT_TRUE(packets.back().hasAcks);
    EXPECT_EQ(packets.back().ack, 1u);
    // Bit i stands for 1 - i - 1 (mod 2^16): 0, 65535, 65534, 65533.
    EXPECT_EQ(packets.back().ackBits & 0xFu, 0b1101u);

    // The missing one comes late; one from before the window changes nothing,
    // and neither does a packet older than 1 by serial order though larger.
    peer.SendData(65535, {});
    // 40000 lies 1 - 40000 = 25537 (mod 65536) behind 1: older, and far past what 32 bits can
    // cover.
    peer.SendData(40000, {});
    Step(1);
    packets = peer.Take();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().ack, 1u);
    EXPECT_EQ(packets.back().ackBits & 0xFu, 0b1111u);
    EXPECT_EQ(packets.back().ackBits >> 4, 0u);
}

TEST_F(ReliableMessagesTests, ReliableAndSequencedMessagesKeepSerialOrderAcrossTheWrap)
{
    // Bring the next expected reliable sequence to 65530, many to a packet.
    u16 packet = 100;
    constexpr u32 kLead = 65530;
    // 33 packets, the last with 1530 messages. A batch of 2000 is wider than the receive window of
    // 1024, which works because its messages come in order and move the window on as they are
    // delivered.
    for (u32 first = 0; first < kLead; first += 2000)
    {
        std::vector<RawMessage> batch;
        for (u32 s = first; s < std::min(first + 2000, kLead); ++s)
            batch.push_back(Reliable(static_cast<u16>(s), {}));
        peer.SendData(packet++, batch);
        Step(1);
        (void)peer.Take();
    }
    EXPECT_EQ(Delivered().size(), kLead);

    // Ten messages from 65530 to 3, sent shuffled with repeats; one from just
    // before the wrap that was delivered long ago, and one a window ahead.
    std::vector<u16> const shuffled = {65533, 1, 65531, 65530, 1, 0, 65535, 65532, 3, 65000, 2, 65534, 1025};
    for (u16 const s : shuffled)
    {
        peer.SendData(packet++, {Reliable(s, Tagged(s))});
        Step(1);
    }
    std::vector<std::vector<std::byte>> const got = Delivered();
    // What arrives: each sequence from 65530 within the window, once, in serial order.
    std::vector<u16> want;
    // 65000 is before 65530, 1025 is 1031 (mod 65536) ahead of it, and the find drops the repeated
    // 1. The cast back to u16 is needed: in int, 1025 - 65530 is negative and would pass the test
    // against 1024.
    for (u16 const s : shuffled)
        if (!SerialBefore(s, 65530) && static_cast<u16>(s - 65530) < 1024 &&
            std::find(want.begin(), want.end(), s) == want.end())
            want.push_back(s);
    // A plain numeric sort would put 0 to 3 in front of 65530.
    std::sort(want.begin(), want.end(), SerialBefore);
    ASSERT_EQ(want.size(), 10u);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], Tagged(want[i])) << "position " << i;

    // A sequenced channel moves forward across its wrap and never back.
    std::vector<u16> const stream = {65534, 65535, 0, 65535, 1, 65000, 2};
    for (u16 const s : stream)
    {
        peer.SendData(packet++, {Unreliable(Tagged(s), 6, true, s)});
        Step(1);
    }
    std::vector<std::vector<std::byte>> const moved = Delivered();
    std::vector<std::vector<std::byte>> forward;
    u16 newest = 0;
    bool any = false;
    // The first number is accepted whatever it is, hence any: compared with the initial 0, 65534
    // would count as older. The second 65535 and 65000 are left out, leaving five.
    for (u16 const s : stream)
        if (!any || SerialBefore(newest, s))
        {
            forward.push_back(Tagged(s));
            newest = s;
            any = true;
        }
    ASSERT_EQ(forward.size(), 5u);
    EXPECT_EQ(moved, forward);
}

// The known peer has already been sent handshake packets, so its count is above zero; the zeros
// belong to the unknown id, not to an idle transport.
TEST_F(ReliableMessagesTests, StatsOfAnUnknownPeerAreZero)
{
    ConnectionStats const stats = server.Stats(999);
    EXPECT_EQ(stats.rttMs, 0.0f);
    EXPECT_EQ(stats.bytesSent, 0u);
    EXPECT_EQ(stats.bytesReceived, 0u);
    EXPECT_GT(server.Stats(id).bytesSent, 0u);
}

// A distance of 32768 still counts as greater and 32769 no longer does; 0 beats 65535 because it
// is one step past it. SerialBefore differs at exactly 32768, where it orders neither way.
TEST(ReliableSequenceTests, SeqGreaterWrapsAtHalfTheSpace)
{
    struct Case
    {
        u16 a;
        u16 b;
        bool greater;
    };
    for (Case const c : {Case{1, 0, true}, Case{0, 1, false}, Case{0, 65535, true}, Case{32768, 0, true},
                         Case{32769, 0, false}, Case{5, 5, false}})
        EXPECT_EQ(ReliableTransport::SeqGreater(c.a, c.b), c.greater) << c.a << " " << c.b;
}

// More than 2^16 packets, reliable messages and sequenced messages over a
// link that loses, duplicates and reorders: each counter wraps at least once
// and the stream still arrives whole and in order, the sequenced one only
// moving forward.
TEST(ReliableLossyLinkTests, EverySequenceWrapsAndTheStreamStaysWholeOverABadLink)
{
    SimConditions conditions;
    conditions.latencyMs = 4;
    conditions.jitterMs = 2;
    conditions.lossChance = 0.1f;
    conditions.duplicateChance = 0.05f;
    conditions.reorderChance = 0.1f;
    conditions.seed = 11;
    SimDatagramNetwork network{core::DefaultAllocator(), conditions};
    SimDatagramSocket* serverSocket = network.CreateSocket();
    SimDatagramSocket* clientSocket = network.CreateSocket();
    ReliableTransport server{*serverSocket, ReliableConfig{}};
    ReliableTransport client{*clientSocket, ReliableConfig{}};
    server.SetAccepting(true);
    u32 const serverPeer = client.Connect(serverSocket->LocalEndpoint());
    // One 700-byte message fills a packet, so packets count with the messages.
    constexpr u32 kMessages = 67000;
    u32 sent = 0;
    u32 received = 0;
    u32 sequencedSent = 0;
    u32 sequencedLast = 0;
    u32 sequencedGot = 0;
    bool connected = false;
    bool dropped = false;
    bool inOrder = true;
    bool forward = true;
    std::vector<std::byte> message(700);
    for (int f = 0; f < 40000 && received < kMessages; ++f)
    {
        network.Advance(5);
        // Sending waits for the Connected event seen at the end of an earlier frame. The cap of
        // 4000 on sent - received limits the backlog, since too many unacked messages end the
        // connection.
        for (int i = 0; connected && i < 200 && sent < kMessages && sent - received < 4000; ++i, ++sent)
        {
            // The payload counter is 32 bits wide, so it keeps rising where the transport's 16-bit
            // sequence wraps, and plain comparisons on it tell the order.
            std::memcpy(message.data(), &sent, 4);
            client.Send(serverPeer, 4, View(message), Reliability::ReliableOrdered);
        }
        for (int i = 0; connected && i < 24; ++i, ++sequencedSent)
        {
            std::vector<std::byte> count(4);
            std::memcpy(count.data(), &sequencedSent, 4);
            client.Send(serverPeer, 5, View(count), Reliability::Sequenced);
        }
        client.Update(5);
        server.Update(5);
        NetEvent event;
        while (server.Poll(event))
        {
            dropped = dropped || event.kind == NetEventKind::Disconnected;
            if (event.kind != NetEventKind::Message)
                continue;
            u32 value = 0;
            std::memcpy(&value, event.data.Data(), 4);
            if (event.channel == 4)
            {
                // received is also the counter value expected next, so a lost, repeated or swapped
                // message shows up here as a mismatch.
                inOrder = inOrder && value == received && event.data.Size() == 700;
                ++received;
            }
            else
            {
                // The first value may be 0, equal to the initial sequencedLast, so it is not
                // compared. Gaps are allowed; a repeat or a step back is not.
                forward = forward && (sequencedGot == 0 || value > sequencedLast);
                sequencedLast = value;
                ++sequencedGot;
            }
        }
        while (client.Poll(event))
        {
            connected = connected || event.kind == NetEventKind::Connected;
            dropped = dropped || event.kind == NetEventKind::Disconnected;
        }
    }
    ASSERT_TRUE(connected);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(received, kMessages);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(forward);
    // The sequenced counter went past its wrap too.
    EXPECT_GT(sequencedSent, 65536u);
    EXPECT_GT(sequencedLast, 65536u) << sequencedGot << " of " << sequencedSent;
}

} // namespace

// Sixteen-bit sequences tell newer from older only within half their space
// (the serial-number rule of RFC 1982), so no setting may leave more than 32768
// reliable messages unacknowledged: the queue limit of a larger setting is 32768.
TEST(ReliableQueueLimitTests, ALimitAboveHalfTheSequenceSpaceHolds32768)
{
    struct Case
    {
        u32 configured;
        u32 held;
    };
    // held is the smaller of configured and 32768, so 32769 is the first setting to be cut down.
    for (Case const c : {Case{100, 100}, Case{32768, 32768}, Case{32769, 32768}, Case{40000, 32768},
                         Case{0xFFFFFFFFu, 32768}})
    {
        SimDatagramNetwork network{core::DefaultAllocator(), SimConditions{}};
        SimDatagramSocket* serverSocket = network.CreateSocket();
        SimDatagramSocket* clientSocket = network.CreateSocket();
        ReliableConfig config;
        config.maxQueuedReliable = c.configured;
        ReliableTransport server{*serverSocket, config};
        ReliableTransport client{*clientSocket, ReliableConfig{}};
        server.SetAccepting(true);
        client.Connect(serverSocket->LocalEndpoint());
        std::vector<NetEvent> joined;
        for (int i = 0; i < 20 && joined.empty(); ++i)
        {
            network.Advance(1);
            server.Update(1);
            network.Advance(1);
            client.Update(1);
            joined = Drain(server);
        }
        ASSERT_EQ(joined.size(), 1u) << c.configured;
        u32 const peer = joined[0].peer;
        foundation::testing::LogCapture log;
        std::vector<std::byte> const one(1, std::byte{1});
        // No Update runs from here on, so no message can be acknowledged. held messages must leave
        // the connection up, and one more must end it.
        for (u32 i = 0; i < c.held; ++i)
            server.Send(peer, 1, View(one), Reliability::ReliableOrdered);
        EXPECT_TRUE(Drain(server).empty()) << c.configured;
        server.Send(peer, 1, View(one), Reliability::ReliableOrdered);
        std::vector<NetEvent> const events = Drain(server);
        ASSERT_EQ(events.size(), 1u) << c.configured;
        EXPECT_EQ(events[0].kind, NetEventKind::Disconnected) << c.configured;
        std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Net");
        ASSERT_FALSE(warnings.empty()) << c.configured;
        // The text names the limit in force, not the setting: with 40000 configured it says 32768
        // in both places.
        EXPECT_EQ(warnings.back(), "peer " + std::to_string(peer) + ": " + std::to_string(c.held) +
                                       " reliable messages unacked, over maxQueuedReliable " + std::to_string(c.held) +
                                       ", disconnecting")
            << c.configured;
    }
}

// Two transports over a link of known one-way delay L, run in 1 ms steps:
// every acknowledgement answers within the step its packet arrives, so the
// round trip is exactly 2L. A reliable message whose datagram is lost goes
// again 1.5 x 2L after it was sent (20 ms at the least) and lands L later;
// lost twice, it takes two such intervals.
TEST(ReliableResendTimingTests, AMessageLostOnceArrivesOneResendIntervalLater)
{
    struct Case
    {
        float latencyMs;
        int lostSends;
        int arrivalMs;
    };
    // For a delay of 40 the interval is 1.5 * 80 = 120, so one loss arrives at 120 + 40 = 160 and
    // two at 240 + 40 = 280. A delay of 5 gives 15, raised to 20, plus 5 = 25. With no loss just
    // the delay remains.
    for (Case row : {Case{40, 1, 3 * 40 + 40}, Case{100, 1, 3 * 100 + 100}, Case{5, 1, 20 + 5}, Case{10, 0, 10},
                     Case{40, 2, 2 * 3 * 40 + 40}})
    {
        SimConditions conditions;
        conditions.latencyMs = row.latencyMs;
        SimDatagramNetwork network{core::DefaultAllocator(), conditions};
        SimDatagramSocket* serverSocket = network.CreateSocket();
        SimDatagramSocket* clientSocket = network.CreateSocket();
        ReliableTransport server{*serverSocket, ReliableConfig{}};
        ReliableTransport client{*clientSocket, ReliableConfig{}};
        server.SetAccepting(true);
        u32 const serverPeer = client.Connect(serverSocket->LocalEndpoint());
        std::vector<int> arrivals;
        int clock = 0;
        auto step = [&](bool lose)
        {
            ++clock;
            network.Advance(1.0f);
            // Only what the client sends in this step is lost.
            conditions.lossChance = lose ? 1.0f : 0.0f;
            network.SetSim(conditions);
            client.Update(1.0f);
            // Lowered before the server runs, since its acknowledgements must get through for the
            // round trip to stay at 2L.
            conditions.lossChance = 0.0f;
            network.SetSim(conditions);
            server.Update(1.0f);
            NetEvent event;
            while (server.Poll(event))
                if (event.kind == NetEventKind::Message)
                    arrivals.push_back(clock);
            while (client.Poll(event))
            {
            }
        };
        // Connected, with keep-alives bringing round-trip samples.
        for (int ms = 0; ms < 2000; ++ms)
            step(false);
        // The arrival times below rest on an exact round trip, so a wrong one ends the test here.
        ASSERT_FLOAT_EQ(client.Stats(serverPeer).rttMs, 2.0f * row.latencyMs) << row.latencyMs;
        client.Send(serverPeer, 3, View(Filled(8)), Reliability::ReliableOrdered);
        // The first send goes in the next step, each resend one interval on.
        int const sentAt = clock + 1;
        int const intervalMs = std::max(20, 3 * static_cast<int>(row.latencyMs));
        for (int ms = 0; ms < 2000; ++ms)
        {
            // since is how long after the first send the coming step lies, and since / intervalMs
            // numbers the sends from 0. With delay 40 and two losses, steps 0 and 120 lose and the
            // send at 240 gets through. With lostSends 0 the condition stays false.
            int const since = clock + 1 - sentAt;
            step(since % intervalMs == 0 && since / intervalMs < row.lostSends);
        }
        ASSERT_EQ(arrivals.size(), 1u) << row.latencyMs;
        EXPECT_EQ(arrivals[0] - sentAt, row.arrivalMs) << row.latencyMs << " ms, " << row.lostSends << " lost";
    }
}

// A link that loses, duplicates, reorders and jitters: every reliable
// message, fragmented ones among them, arrives exactly once and in the
// order sent; sequenced ones only ever move forward; the connection holds;
// and the round trip settles near twice the one-way delay.
TEST(ReliableLossyLinkTests, ReliableMessagesArriveOnceInOrderOverABadLink)
{
    struct Case
    {
        float latencyMs;
        float jitterMs;
        float loss;
        float duplicate;
        float reorder;
        u64 seed;
    };
    for (Case row : {Case{30, 10, 0.2f, 0.1f, 0.1f, 1}, Case{80, 30, 0.35f, 0.0f, 0.3f, 2},
                     Case{5, 5, 0.5f, 0.3f, 0.0f, 3}, Case{60, 0, 0.1f, 0.5f, 0.5f, 4}})
    {
        SimConditions conditions;
        conditions.latencyMs = row.latencyMs;
        conditions.jitterMs = row.jitterMs;
        conditions.lossChance = row.loss;
        conditions.duplicateChance = row.duplicate;
        conditions.reorderChance = row.reorder;
        conditions.seed = row.seed;
        SimDatagramNetwork network{core::DefaultAllocator(), conditions};
        SimDatagramSocket* serverSocket = network.CreateSocket();
        SimDatagramSocket* clientSocket = network.CreateSocket();
        ReliableTransport server{*serverSocket, ReliableConfig{}};
        ReliableTransport client{*clientSocket, ReliableConfig{}};
        server.SetAccepting(true);
        u32 const serverPeer = client.Connect(serverSocket->LocalEndpoint());
        std::vector<std::vector<std::byte>> sent;
        std::vector<std::vector<std::byte>> received;
        std::vector<u32> sequenced;
        bool connected = false;
        bool dropped = false;
        // Uneven frame lengths, 68 ms per four, so 3000 frames make 51 seconds. Sends fall on
        // every third frame, and as 3 and 4 share no factor they meet all four lengths.
        double const frames[] = {16, 7, 33, 12};
        for (int f = 0; f < 3000; ++f)
        {
            float const dt = static_cast<float>(frames[f % 4]);
            network.Advance(dt);
            // The 200 messages are out within about 600 frames of connecting, which leaves most of
            // the run for resends to finish. A 3000-byte message splits into 1136 + 1136 + 728.
            if (connected && f % 3 == 0 && sent.size() < 200)
            {
                // Every seventh one spans three fragments.
                sent.push_back(Filled(sent.size() % 7 == 0 ? 3000 : 40 + sent.size() % 50, static_cast<unsigned>(sent.size())));
                client.Send(serverPeer, 4, View(sent.back()), Reliability::ReliableOrdered);
                std::vector<std::byte> count(4);
                // The frame number rises from send to send, though not by one, so the received
                // values can be checked for strict increase.
                std::memcpy(count.data(), &f, 4);
                client.Send(serverPeer, 5, View(count), Reliability::Sequenced);
            }
            client.Update(dt);
            server.Update(dt);
            NetEvent event;
            while (server.Poll(event))
            {
                if (event.kind == NetEventKind::Disconnected)
                    dropped = true;
                if (event.kind != NetEventKind::Message)
                    continue;
                if (event.channel == 4)
                    received.push_back(ToVector({event.data.Data(), event.data.Size()}));
                else
                {
                    u32 value = 0;
                    std::memcpy(&value, event.data.Data(), 4);
                    sequenced.push_back(value);
                }
            }
            while (client.Poll(event))
            {
                connected = connected || event.kind == NetEventKind::Connected;
                dropped = dropped || event.kind == NetEventKind::Disconnected;
            }
        }
        ASSERT_TRUE(connected) << row.seed;
        EXPECT_FALSE(dropped) << row.seed;
        ASSERT_EQ(sent.size(), 200u) << row.seed;
        // Compares count, order and contents in one go. The fill seed is the message's index, so
        // neighbours that changed places would not compare equal.
        EXPECT_TRUE(received == sent) << "seed " << row.seed << ": " << received.size() << " of " << sent.size();
        EXPECT_FALSE(sequenced.empty());
        for (std::size_t i = 1; i < sequenced.size(); ++i)
            EXPECT_GT(sequenced[i], sequenced[i - 1]) << row.seed;
        // Each side answers in the frame after a packet lands: up to one
        // frame's wait each way on top of the two delays.
        float const rtt = client.Stats(serverPeer).rttMs;
        // For the first row the bounds are 2 * 30 - 2 * 10 = 40 and 2 * 40 + 66 + 60 = 206; 33 is
        // the longest frame.
        EXPECT_GE(rtt, 2.0f * row.latencyMs - 2.0f * row.jitterMs) << row.seed;
        EXPECT_LE(rtt, 2.0f * (row.latencyMs + row.jitterMs) + 2.0f * 33.0f + 60.0f) << row.seed;
    }
}
