/*
 * Runs TLS sessions on memory buffers and makes self-signed certificates. Bytes from the peer
 * gather in the session's incoming buffer, from which mbedTLS pulls them through a callback; what
 * mbedTLS sends gathers in the outgoing buffer until the owner takes it. A session is configured
 * first, then set up, and only then does the handshake move, driven by arriving bytes. Text
 * written before the handshake ends waits in a third buffer. The first error puts the session in
 * the failed state for good and keeps its message.
 */
#include "Foundation/Tls/MbedTlsBackend.h"

#include "Foundation/Core/Text/Format.h"

#include <cstring>
#include <ctime>
#include <mbedtls/error.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <psa/crypto.h>

namespace foundation::net
{

namespace
{

using core::usize;
using String = core::BasicString<char8_t>;
using View = core::BasicStringView<char8_t>;

// Drops the consumed bytes in front of unread ones once they are many and
// most of the buffer, so a busy connection never grows without bound.
constexpr usize kCompactAt = 65536;
// Limits how often one Read call goes back to mbedTLS after its first attempt, so a run of records
// without application data cannot hold the caller.
constexpr int kMaxReadRetries = 64;

// The local static runs psa_crypto_init once, on the first call, and keeps the answer: a failed
// start is not tried again.
bool CryptoStarted()
{
    static bool const started = psa_crypto_init() == PSA_SUCCESS;
    return started;
}

// The release still asks for generators in a few places: they draw on PSA.
int PsaRandom(void*, unsigned char* out, size_t length)
{
    // mbedTLS expects 0 for success and a nonzero code otherwise, so the PSA status is translated.
    return psa_generate_random(out, length) == PSA_SUCCESS ? 0 : MBEDTLS_ERR_ERROR_GENERIC_ERROR;
}

// mbedtls_strerror ends its text with a NUL within the given size, cutting a longer one short, so
// the view can be made from the bare pointer.
String ErrorText(int code)
{
    char buffer[200];
    mbedtls_strerror(code, buffer, sizeof(buffer));
    return String(View(reinterpret_cast<char8_t const*>(buffer)));
}

// PEM is recognised only with the NUL inside the length.
core::Array<unsigned char> Terminated(View text)
{
    // The array is one byte longer than the text, and callers pass that full size to the parsers.
    // Empty text gives a single NUL.
    core::Array<unsigned char> bytes;
    bytes.Resize(text.Size() + 1);
    if (!text.IsEmpty())
        std::memcpy(bytes.Data(), text.Data(), text.Size());
    bytes[text.Size()] = 0;
    return bytes;
}

// Whatever is not Tls13 becomes TLS 1.2, which is therefore the lowest version a session can be
// given.
mbedtls_ssl_protocol_version ProtocolOf(TlsVersion version)
{
    return version == TlsVersion::Tls13 ? MBEDTLS_SSL_VERSION_TLS1_3 : MBEDTLS_SSL_VERSION_TLS1_2;
}

// One client or server connection. The backend calls Common first, then Trust or OwnCertificate,
// then Setup, and for a client Hostname and Advance. Each step returns false after recording its
// failure, which ends the chain. Afterwards the owner feeds Receive, empties TakeOutgoing, and
// uses Read and Write.
class MbedTlsSession final : public ITlsSession
{
public:
    // Every mbedTLS structure is initialised before anything can fail, so the destructor may free
    // them all even if configuration stopped halfway.
    MbedTlsSession()
    {
        mbedtls_ssl_config_init(&m_config);
        mbedtls_ssl_init(&m_context);
        mbedtls_x509_crt_init(&m_caChain);
        mbedtls_x509_crt_init(&m_ownChain);
        mbedtls_pk_init(&m_ownKey);
    }

    ~MbedTlsSession() override
    {
        // The context goes first because it points to the configuration, which in turn points to
        // the chains and the key.
        mbedtls_ssl_free(&m_context);
        mbedtls_ssl_config_free(&m_config);
        mbedtls_x509_crt_free(&m_caChain);
        mbedtls_x509_crt_free(&m_ownChain);
        mbedtls_pk_free(&m_ownKey);
    }

    // The mbedTLS structures point at each other and the callbacks hold this object's address, so
    // a session must stay where it was made.
    MbedTlsSession(MbedTlsSession const&) = delete;
    MbedTlsSession& operator=(MbedTlsSession const&) = delete;

    // Must be the first step: the defaults overwrite the configuration, including the verification
    // mode that Trust sets later.
    bool Common(int endpoint, TlsVersion minVersion, TlsVersion maxVersion,
                core::Array<String> const& alpn)
    {
        if (!CryptoStarted())
            return Fail(u8"the crypto library did not start");
        int const result = mbedtls_ssl_config_defaults(&m_config, endpoint, MBEDTLS_SSL_TRANSPORT_STREAM,
                                                       MBEDTLS_SSL_PRESET_DEFAULT);
        if (result != 0)
            return Fail(core::Format(u8"the TLS configuration could not be made: {}", ErrorText(result).View()).View());
        mbedtls_ssl_conf_rng(&m_config, PsaRandom, nullptr);
        mbedtls_ssl_conf_min_tls_version(&m_config, ProtocolOf(minVersion));
        mbedtls_ssl_conf_max_tls_version(&m_config, ProtocolOf(maxVersion));
        if (!alpn.IsEmpty())
        {
            // All names are copied before any pointer is taken. Taking them while m_alpn still
            // grows could leave pointers to strings that have since moved.
            for (String const& name : alpn)
                m_alpn.PushBack(name);
            for (String const& name : m_alpn)
                m_alpnList.PushBack(reinterpret_cast<char const*>(name.Data()));
            // mbedTLS finds the end of the list by this null pointer. It keeps the list's address
            // instead of copying it, so list and names are members and must not change afterwards.
            m_alpnList.PushBack(nullptr);
            int const refused = mbedtls_ssl_conf_alpn_protocols(&m_config, m_alpnList.Data());
            if (refused != 0)
                return Fail(core::Format(u8"the ALPN protocols were refused: {}", ErrorText(refused).View()).View());
        }
        return true;
    }

    // Binds the context to the configuration, which has to be complete by now, as mbedTLS does not
    // allow changes to it once a context uses it.
    bool Setup()
    {
        int const result = mbedtls_ssl_setup(&m_context, &m_config);
        if (result != 0)
            return Fail(core::Format(u8"the TLS session could not be made: {}", ErrorText(result).View()).View());
        // The callbacks get this session back as their context pointer. No timeout variant of the
        // receive callback is given, since reading from memory never waits.
        mbedtls_ssl_set_bio(&m_context, this, &SendToPeer, &ReceiveFromPeer, nullptr);
        return true;
    }

    // Decides whom a client believes. Without verification no roots are loaded at all; otherwise
    // they come from the caller's PEM and DER lists or from the system, and an empty result is a
    // failure.
    bool Trust(TlsTrust const& trust)
    {
        if (trust.mode == TlsTrust::Mode::InsecureForTests)
        {
            mbedtls_ssl_conf_authmode(&m_config, MBEDTLS_SSL_VERIFY_NONE);
            return true;
        }
        // Both sources fill the same structure, so parsing and counting below do not depend on the
        // mode.
        TlsRoots roots;
        String note;
        if (trust.mode == TlsTrust::Mode::FromPem)
        {
            roots.pem = trust.pem;
            for (core::Array<std::byte> const& der : trust.der)
                roots.der.PushBack(der);
        }
        else
        {
            // The note serves only the message below, for the case that no root could be used.
            roots = LoadSystemRoots(&note);
        }
        // One unreadable certificate among good ones does not matter: only
        // what ended up in the chain counts.
        if (roots.pem.Size() != 0)
        {
            core::Array<unsigned char> const pem = Terminated(roots.pem.View());
            (void)mbedtls_x509_crt_parse(&m_caChain, pem.Data(), pem.Size());
        }
        for (core::Array<std::byte> const& der : roots.der)
            (void)mbedtls_x509_crt_parse_der(&m_caChain, reinterpret_cast<unsigned char const*>(der.Data()),
                                             der.Size());
        // The head of the chain is a member and exists even when nothing was parsed, so a null
        // test alone would count 1 for an empty chain. An entry counts only when it holds raw
        // certificate bytes.
        usize count = 0;
        for (mbedtls_x509_crt const* certificate = &m_caChain; certificate != nullptr && certificate->raw.len != 0;
             certificate = certificate->next)
            ++count;
        if (count == 0)
        {
            if (trust.mode == TlsTrust::Mode::FromPem)
                return Fail(u8"no trusted roots: none of the given certificates could be read");
            return Fail(core::Format(u8"no trusted roots: the system's were not found ({})", note.View()).View());
        }
        // With this mode mbedTLS ends the handshake itself when the server's chain or name does
        // not match; Advance turns that into a readable message.
        mbedtls_ssl_conf_authmode(&m_config, MBEDTLS_SSL_VERIFY_REQUIRED);
        mbedtls_ssl_conf_ca_chain(&m_config, &m_caChain, nullptr);
        return true;
    }

    // Runs after Setup because the name belongs to the context, not to the configuration. mbedTLS
    // sends it to the server and compares it with the certificate, so it may be missing only when
    // nothing is verified.
    bool Hostname(View hostname, bool verifying)
    {
        if (hostname.IsEmpty())
            return verifying ? Fail(u8"a client needs the server's name to check its certificate against") : true;
        String const name(hostname);
        int const result = mbedtls_ssl_set_hostname(&m_context, reinterpret_cast<char const*>(name.Data()));
        if (result != 0)
            return Fail(core::Format(u8"the server name was refused: {}", ErrorText(result).View()).View());
        return true;
    }

    // Loads the server's chain and key into members, as the configuration keeps pointers to both
    // for the whole session.
    bool OwnCertificate(TlsServerConfig const& config)
    {
        core::Array<unsigned char> const chain = Terminated(config.certificatePem.View());
        int result = mbedtls_x509_crt_parse(&m_ownChain, chain.Data(), chain.Size());
        // A positive result is the number of certificates that could not be read. Unlike the roots
        // in Trust, one such certificate is enough to refuse the chain.
        if (result != 0)
            return Fail(core::Format(u8"the certificate chain could not be read: {}", ErrorText(result).View()).View());
        core::Array<unsigned char> const key = Terminated(config.privateKeyPem.View());
        // No password is passed, so an encrypted key is reported as unreadable.
        result = mbedtls_pk_parse_key(&m_ownKey, key.Data(), key.Size(), nullptr, 0, PsaRandom, nullptr);
        // The copy of the key text goes at once.
        std::memset(const_cast<unsigned char*>(key.Data()), 0, key.Size());
        if (result != 0)
            return Fail(core::Format(u8"the private key could not be read: {}", ErrorText(result).View()).View());
        result = mbedtls_ssl_conf_own_cert(&m_config, &m_ownChain, &m_ownKey);
        if (result != 0)
            return Fail(core::Format(u8"the certificate and key were refused: {}", ErrorText(result).View()).View());
        return true;
    }

    // Takes the handshake as far as the bytes at hand allow. It runs once when a client is created
    // and again on each Receive, and does nothing in other states.
    void Advance()
    {
        if (m_state != TlsState::Handshaking)
            return;
        int const result = mbedtls_ssl_handshake(&m_context);
        // Not an error: the incoming buffer ran dry, and the next Receive continues from here.
        if (result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE)
            return;
        if (result == 0)
        {
            // The state changes before the waiting text is sent, because a failed write sets
            // Failed and that must not be overwritten by Open.
            m_state = TlsState::Open;
            if (!m_pending.IsEmpty())
            {
                // The bytes are moved out and the member is reset, so text queued during the
                // handshake goes out exactly once and ahead of later writes.
                core::Array<std::byte> pending = std::move(m_pending);
                m_pending = core::Array<std::byte>();
                (void)WriteOpen({pending.Data(), pending.Size()});
            }
            return;
        }
        if (result == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        {
            char info[512];
            // The verification flags become one reason per line. Below, trailing line ends are
            // dropped and inner ones become semicolons, so two lines "a" and "b" read as "a;b". A
            // negative result leaves the reasons empty.
            int const written = mbedtls_x509_crt_verify_info(info, sizeof(info), "", mbedtls_ssl_get_verify_result(&m_context));
            String reasons;
            usize length = written > 0 ? static_cast<usize>(written) : 0;
            while (length > 0 && info[length - 1] == '\n')
                --length;
            for (usize i = 0; i < length; ++i)
            {
                char8_t const unit = info[i] == '\n' ? u8';' : static_cast<char8_t>(info[i]);
                reasons.Append(&unit, 1);
            }
            (void)Fail(core::Format(u8"the server's certificate was refused: {}", reasons.View()).View());
            return;
        }
        (void)Fail(core::Format(u8"the handshake failed: {}", ErrorText(result).View()).View());
    }

    // Appends the peer's bytes and moves the handshake on. Once the session is open the bytes just
    // wait here until Read decrypts them, so errors in them show up there. An empty span is
    // allowed and only retries the handshake.
    core::ErrorCode Receive(core::Span<std::byte const> bytes) override
    {
        if (m_state == TlsState::Failed)
            return core::ErrorCode::Internal;
        if (!bytes.IsEmpty())
        {
            usize const start = m_incoming.Size();
            m_incoming.Resize(start + bytes.Size());
            std::memcpy(m_incoming.Data() + start, bytes.Data(), bytes.Size());
        }
        Advance();
        return m_state == TlsState::Failed ? core::ErrorCode::Internal : core::ErrorCode::Ok;
    }

    // Appends behind whatever the caller's array already holds, so unsent bytes keep their place
    // in the order. The session's own buffer is empty afterwards.
    void TakeOutgoing(core::Array<std::byte>& out) override
    {
        if (m_outgoing.IsEmpty())
            return;
        usize const start = out.Size();
        out.Resize(start + m_outgoing.Size());
        std::memcpy(out.Data() + start, m_outgoing.Data(), m_outgoing.Size());
        m_outgoing.Clear();
    }

    // Returns decrypted bytes, or 0 when none are available, when the peer closed and when reading
    // failed. The caller tells these apart by State.
    u64 Read(core::Span<std::byte> into) override
    {
        if (m_state != TlsState::Open || into.IsEmpty())
            return 0;
        auto* buffer = reinterpret_cast<unsigned char*>(into.Data());
        // Remembered before the read, to see afterwards whether mbedTLS consumed input although it
        // returned no data.
        usize unread = Unread();
        int result = mbedtls_ssl_read(&m_context, buffer, into.Size());
        if (result > 0)
            return static_cast<u64>(result);
        int retries = 0;
        for (;;)
        {
            // Both results mean the peer will send no more, so this is a normal end without a
            // failure text.
            if (result == 0 || result == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
            {
                m_state = TlsState::Closed;
                return 0;
            }
            bool retry = false;
            if (result == MBEDTLS_ERR_SSL_RECEIVED_NEW_SESSION_TICKET)
            {
                // A session ticket is a TLS 1.3 handshake message that arrives after the
                // handshake. It carries no application data, and data may follow right behind it.
                retry = retries < kMaxReadRetries;
            }
            else if (result == MBEDTLS_ERR_SSL_WANT_READ)
            {
                // Input that shrank but is not used up means a record was consumed without
                // yielding data, so the next one is worth a try: 300 unread bytes falling to 120
                // retries, falling to 0 does not. Without this a caller could be told there is
                // nothing while complete records still wait.
                bool const progressed = Unread() > 0 && Unread() < unread;
                retry = (progressed || mbedtls_ssl_check_pending(&m_context) != 0) && retries < kMaxReadRetries;
            }
            else if (result == MBEDTLS_ERR_SSL_WANT_WRITE)
            {
                return 0;
            }
            else
            {
                (void)Fail(core::Format(u8"reading failed: {}", ErrorText(result).View()).View());
                return 0;
            }
            if (!retry)
                return 0;
            ++retries;
            // Progress is measured for each attempt, so the mark moves along with the input.
            unread = Unread();
            result = mbedtls_ssl_read(&m_context, buffer, into.Size());
            if (result > 0)
                return static_cast<u64>(result);
        }
    }

    // Accepts text at any time before the end: during the handshake it is queued for Advance to
    // send, afterwards it is encrypted at once. Ok means accepted, not sent.
    core::ErrorCode Write(core::Span<std::byte const> bytes) override
    {
        if (m_state == TlsState::Closed || m_state == TlsState::Failed)
            return core::ErrorCode::Internal;
        if (m_state == TlsState::Handshaking)
        {
            if (!bytes.IsEmpty())
            {
                usize const start = m_pending.Size();
                m_pending.Resize(start + bytes.Size());
                std::memcpy(m_pending.Data() + start, bytes.Data(), bytes.Size());
            }
            return core::ErrorCode::Ok;
        }
        return WriteOpen(bytes);
    }

    // The closing message only lands in the outgoing buffer, so the owner has to call TakeOutgoing
    // once more. A failed session stays failed and keeps its message.
    void Close() override
    {
        if (m_state == TlsState::Open)
            (void)mbedtls_ssl_close_notify(&m_context);
        if (m_state != TlsState::Failed)
            m_state = TlsState::Closed;
    }

    TlsState State() const override { return m_state; }
    View Failure() const override { return m_failure.View(); }

    // Empty before the handshake is done, after the session ended, and when both sides agreed on
    // no protocol.
    View AlpnChosen() const override
    {
        if (m_state != TlsState::Open)
            return {};
        char const* chosen = mbedtls_ssl_get_alpn_protocol(&m_context);
        return chosen == nullptr ? View() : View(reinterpret_cast<char8_t const*>(chosen));
    }

    // Reports TLS 1.2 for everything but 1.3, also before a version was negotiated, so the answer
    // means something only after the handshake.
    TlsVersion Version() const override
    {
        return mbedtls_ssl_get_version_number(&m_context) == MBEDTLS_SSL_VERSION_TLS1_3 ? TlsVersion::Tls13
                                                                                       : TlsVersion::Tls12;
    }

private:
    // Keeps the first message, since later errors tend to follow from it. The constant false lets
    // a configuration step fail in a single return statement.
    bool Fail(View text)
    {
        m_state = TlsState::Failed;
        if (m_failure.Size() == 0)
            m_failure = String(text);
        return false;
    }

    // Relies on m_read never passing the buffer's size; ReceiveFromPeer is the one place that
    // advances it.
    usize Unread() const noexcept { return m_incoming.Size() - static_cast<usize>(m_read); }

    // mbedTLS takes at most one record per call, so larger text needs several: if a call takes
    // 16384 bytes, 40000 go as 16384, 16384 and 7232. Empty text makes no call at all.
    core::ErrorCode WriteOpen(core::Span<std::byte const> bytes)
    {
        auto const* data = reinterpret_cast<unsigned char const*>(bytes.Data());
        usize written = 0;
        while (written < bytes.Size())
        {
            int const result = mbedtls_ssl_write(&m_context, data + written, bytes.Size() - written);
            if (result < 0)
            {
                (void)Fail(core::Format(u8"writing failed: {}", ErrorText(result).View()).View());
                return core::ErrorCode::Internal;
            }
            written += static_cast<usize>(result);
        }
        return core::ErrorCode::Ok;
    }

    // Accepts everything at once, as the buffer simply grows. mbedTLS therefore never has to wait
    // for room, and a full socket is the owner's concern.
    static int SendToPeer(void* context, unsigned char const* bytes, size_t length)
    {
        auto* session = static_cast<MbedTlsSession*>(context);
        usize const start = session->m_outgoing.Size();
        session->m_outgoing.Resize(start + length);
        if (length != 0)
            std::memcpy(session->m_outgoing.Data() + start, bytes, length);
        return static_cast<int>(length);
    }

    // Hands mbedTLS as many received bytes as it asks for, or as many as there are.
    static int ReceiveFromPeer(void* context, unsigned char* buffer, size_t length)
    {
        auto* session = static_cast<MbedTlsSession*>(context);
        core::Array<std::byte>& incoming = session->m_incoming;
        usize const unread = session->Unread();
        // Zero would tell mbedTLS that the connection ended; this code says that more bytes may
        // come.
        if (unread == 0)
            return MBEDTLS_ERR_SSL_WANT_READ;
        usize const count = length < unread ? length : unread;
        std::memcpy(buffer, incoming.Data() + session->m_read, count);
        session->m_read += count;
        if (session->m_read == incoming.Size())
        {
            incoming.Clear();
            session->m_read = 0;
        }
        else if (session->m_read >= kCompactAt && session->m_read * 2 >= incoming.Size())
        {
            // With 70000 of 100000 bytes read, the remaining 30000 move to the front. With 70000
            // of 200000 nothing moves yet, so a move never copies more bytes than were consumed
            // since the last one.
            usize const rest = session->Unread();
            std::memmove(incoming.Data(), incoming.Data() + session->m_read, rest);
            incoming.Resize(rest);
            session->m_read = 0;
        }
        return static_cast<int>(count);
    }

    // Has to outlive m_context, which refers to it.
    mbedtls_ssl_config m_config;
    mbedtls_ssl_context m_context;
    mbedtls_x509_crt m_caChain;
    mbedtls_x509_crt m_ownChain;
    mbedtls_pk_context m_ownKey;
    core::Array<String> m_alpn;
    // Points into the strings of m_alpn and ends with a null pointer.
    core::Array<char const*> m_alpnList;
    core::Array<std::byte> m_incoming;
    // Offset in m_incoming of the first byte mbedTLS has not taken yet.
    u64 m_read = 0;
    core::Array<std::byte> m_outgoing;
    // Unencrypted text written during the handshake; empty once the session is open.
    core::Array<std::byte> m_pending;
    TlsState m_state = TlsState::Handshaking;
    String m_failure;
};

// Makes sessions from the given allocator, which has to outlive the backend. A session is returned
// even when its configuration failed: the caller learns of it from State and Failure.
class MbedTlsBackend final : public ITlsBackend
{
public:
    explicit MbedTlsBackend(core::IAllocator& allocator) noexcept : m_allocator(&allocator) {}

    core::UniquePtr<ITlsSession> CreateClient(TlsClientConfig const& config) override
    {
        core::UniquePtr<MbedTlsSession> session = core::MakeUnique<MbedTlsSession>(*m_allocator);
        bool const verifying = config.trust.mode != TlsTrust::Mode::InsecureForTests;
        // The order matters: trust is part of the configuration that Setup binds, while the name
        // needs the finished context. Advance then writes the client's first message, ready for
        // TakeOutgoing before any byte arrived.
        if (session->Common(MBEDTLS_SSL_IS_CLIENT, config.minVersion, config.maxVersion, config.alpn) &&
            session->Trust(config.trust) && session->Setup() && session->Hostname(config.hostname.View(), verifying))
            session->Advance();
        return session;
    }

    core::UniquePtr<ITlsSession> CreateServer(TlsServerConfig const& config) override
    {
        core::UniquePtr<MbedTlsSession> session = core::MakeUnique<MbedTlsSession>(*m_allocator);
        // A server has nothing to say first, so the handshake starts with the first Receive.
        // Clients are not asked for a certificate, the mbedTLS default for servers.
        if (session->Common(MBEDTLS_SSL_IS_SERVER, config.minVersion, config.maxVersion, config.alpn) &&
            session->OwnCertificate(config))
            (void)session->Setup();
        return session;
    }

    View Name() const override { return u8"Mbed TLS"; }

private:
    core::IAllocator* m_allocator;
};

} // namespace

core::UniquePtr<ITlsBackend> CreateMbedTlsBackend(core::IAllocator& allocator)
{
    (void)CryptoStarted();
    // The allocator appears twice: once for the backend's own memory, once as the argument it
    // keeps for its sessions.
    return core::MakeUnique<MbedTlsBackend>(allocator, allocator);
}

// Counts days of 86400 seconds, and a negative number gives a time in the past, useful for a start
// of validity that tolerates slow clocks.
String CertificateTime(int days)
{
    std::time_t const when = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, so 130 and 0 print as 203001.
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return String(View(reinterpret_cast<char8_t const*>(text)));
}

// Makes the key in PSA, copies it into an mbedTLS key context, signs the certificate with it and
// writes both as PEM. The contents of `out` count only when the result is true, as the certificate
// is stored before the key text is written.
bool CreateSelfSignedCertificate(View commonName, View notBefore, View notAfter, TlsCertificate& out,
                                 String& failure)
{
    if (!CryptoStarted())
    {
        failure = String(View(u8"the crypto library did not start"));
        return false;
    }
    psa_key_attributes_t attributes = PSA_KEY_ATTRIBUTES_INIT;
    psa_set_key_type(&attributes, PSA_KEY_TYPE_ECC_KEY_PAIR(PSA_ECC_FAMILY_SECP_R1));
    psa_set_key_bits(&attributes, 256);
    // Export is needed because the private key is copied out of PSA and later written as text; the
    // signing rights serve the certificate.
    psa_set_key_usage_flags(&attributes, PSA_KEY_USAGE_EXPORT | PSA_KEY_USAGE_SIGN_HASH | PSA_KEY_USAGE_SIGN_MESSAGE);
    psa_set_key_algorithm(&attributes, PSA_ALG_ECDSA(PSA_ALG_SHA_256));
    mbedtls_svc_key_id_t key = MBEDTLS_SVC_KEY_ID_INIT;
    if (psa_generate_key(&attributes, &key) != PSA_SUCCESS)
    {
        failure = String(View(u8"the key could not be made"));
        return false;
    }
    mbedtls_pk_context pk;
    mbedtls_pk_init(&pk);
    int result = mbedtls_pk_copy_from_psa(key, &pk);
    // The copy in `pk` is independent, so the PSA key can go whether or not copying worked.
    psa_destroy_key(key);
    if (result != 0)
    {
        mbedtls_pk_free(&pk);
        failure = core::Format(u8"the key could not be copied: {}", ErrorText(result).View());
        return false;
    }

    mbedtls_x509write_cert writer;
    mbedtls_x509write_crt_init(&writer);
    mbedtls_x509write_crt_set_version(&writer, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&writer, MBEDTLS_MD_SHA256);
    // The same key stands for subject and issuer, as does the same name below: that makes the
    // certificate self-signed.
    mbedtls_x509write_crt_set_subject_key(&writer, &pk);
    mbedtls_x509write_crt_set_issuer_key(&writer, &pk);
    String name(View(u8"CN="));
    name.Append(commonName);
    String const host(commonName);
    String const from(notBefore);
    String const to(notAfter);
    unsigned char serial[16];
    result = psa_generate_random(serial, sizeof(serial)) == PSA_SUCCESS ? 0 : MBEDTLS_ERR_ERROR_GENERIC_ERROR;
    // Clearing the top bit keeps the serial positive in its signed encoding, and setting the
    // lowest keeps the first byte from being zero: 0x80 becomes 0x01, 0xFE becomes 0x7F.
    serial[0] = static_cast<unsigned char>((serial[0] & 0x7F) | 0x01);
    mbedtls_x509_san_list san{};
    san.node.type = MBEDTLS_X509_SAN_DNS_NAME;
    // The entry only points at the text, so `host` has to live until the extension has been
    // written.
    san.node.san.unstructured_name.p = reinterpret_cast<unsigned char*>(const_cast<char8_t*>(host.Data()));
    san.node.san.unstructured_name.len = host.Size();
    san.next = nullptr;
    // From here each step runs only if all before it succeeded, so the first error code survives
    // and the writer is freed in one place.
    if (result == 0)
        result = mbedtls_x509write_crt_set_subject_name(&writer, reinterpret_cast<char const*>(name.Data()));
    if (result == 0)
        result = mbedtls_x509write_crt_set_issuer_name(&writer, reinterpret_cast<char const*>(name.Data()));
    if (result == 0)
        result = mbedtls_x509write_crt_set_serial_raw(&writer, serial, sizeof(serial));
    if (result == 0)
        result = mbedtls_x509write_crt_set_validity(&writer, reinterpret_cast<char const*>(from.Data()),
                                                    reinterpret_cast<char const*>(to.Data()));
    if (result == 0)
        result = mbedtls_x509write_crt_set_subject_alternative_name(&writer, &san);
    if (result == 0)
        result = mbedtls_x509write_crt_set_key_usage(&writer, MBEDTLS_X509_KU_DIGITAL_SIGNATURE);
    unsigned char pem[4096];
    if (result == 0)
        result = mbedtls_x509write_crt_pem(&writer, pem, sizeof(pem), PsaRandom, nullptr);
    mbedtls_x509write_crt_free(&writer);
    if (result != 0)
    {
        mbedtls_pk_free(&pk);
        failure = core::Format(u8"the certificate could not be written: {}", ErrorText(result).View());
        return false;
    }
    out.certificatePem = String(View(reinterpret_cast<char8_t const*>(pem)));
    unsigned char keyPem[2048];
    result = mbedtls_pk_write_key_pem(&pk, keyPem, sizeof(keyPem));
    // Last use of the key context, freed before the result is examined so that both outcomes
    // release it.
    mbedtls_pk_free(&pk);
    if (result != 0)
    {
        failure = core::Format(u8"the key could not be written: {}", ErrorText(result).View());
        return false;
    }
    out.privateKeyPem = String(View(reinterpret_cast<char8_t const*>(keyPem)));
    std::memset(keyPem, 0, sizeof(keyPem));
    return true;
}

} // namespace foundation::net
