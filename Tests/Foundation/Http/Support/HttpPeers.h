/*
 * Starts helper processes for the HTTP tests and reports the loopback ports they listen on. A
 * Child launches an executable with its stdout sent to a temporary file, and FixtureServer and
 * NginxServer each own one. The fixture picks its own port and prints it, so its owner polls that
 * file; nginx is given ports from FreePort and is polled with Accepts. Port fields stay 0 until
 * the server is known to be up, so a test must look at them before it builds a URL.
 */
#pragma once
// Outside peers of the HTTP tests, all on loopback: a python fixture server
// (exact request bytes, redirects, slow, chunked and read-to-close bodies),
// nginx over HTTP and HTTPS, and curl against our server.
#include "Foundation/Core/Base.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace http_peers
{

// Run through python's -c option. Each connection gets its own daemon thread, which reads one
// request, sends one answer and closes. Binding to port 0 lets the kernel choose, and the number
// is printed only after listen, so whoever reads that line can connect at once. The first path
// segment picks the behaviour: /hops/2 redirects to /hops/1, then to /hops/0, which answers
// "arrived", three requests in all. /close omits Content-Length, so only the closed connection
// marks the end of the body. The accept loop ends after 120 seconds even if nobody stops the
// process.
inline constexpr char kFixtureScript[] = R"PY(
import socket, sys, threading, time, urllib.parse

def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        part = conn.recv(65536)
        if not part:
            return data
        data += part
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        part = conn.recv(65536)
        if not part:
            break
        rest += part
    return head + b"\r\n\r\n" + rest

def answer(conn, status, body=b"", headers=(), length=True):
    out = b"HTTP/1.1 %d X\r\n" % status
    for name, value in headers:
        out += name + b": " + value + b"\r\n"
    if length:
        out += b"Content-Length: %d\r\n" % len(body)
    conn.sendall(out + b"\r\n" + body)

def serve(conn):
    try:
        raw = read_request(conn)
        line = raw.split(b"\r\n", 1)[0].decode("latin-1")
        parts = line.split(" ")
        target = parts[1] if len(parts) > 1 else "/"
        path, _, query = target.partition("?")
        args = urllib.parse.parse_qs(query)
        bits = path.strip("/").split("/")
        if bits[0] == "echo":
            answer(conn, 200, raw)
        elif bits[0] == "redirect":
            answer(conn, int(bits[1]), b"", [(b"Location", args["to"][0].encode("latin-1"))])
        elif bits[0] == "hops":
            n = int(bits[1])
            if n == 0:
                answer(conn, 200, b"arrived")
            else:
                answer(conn, 302, b"", [(b"Location", b"/hops/%d" % (n - 1))])
        elif bits[0] == "slowhop":
            time.sleep(0.6)
            n = int(bits[1])
            if n == 0:
                answer(conn, 200, b"slow")
            else:
                answer(conn, 302, b"", [(b"Location", b"/slowhop/%d" % (n - 1))])
        elif bits[0] == "size":
            answer(conn, 200, b"a" * int(bits[1]))
        elif bits[0] == "close":
            answer(conn, 200, b"until the end", length=False)
        elif bits[0] == "chunked":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            for piece in (b"first ", b"second ", b"third"):
                conn.sendall(b"%x\r\n%s\r\n" % (len(piece), piece))
                time.sleep(0.05)
            conn.sendall(b"0\r\n\r\n")
        elif bits[0] == "splithead":
            # The status line in a segment of its own, as servers that write
            # it first send it; the rest of the head and the body follow.
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            conn.sendall(b"HTTP/1.1 200 OK\r\n")
            time.sleep(0.2)
            body = b"b" * int(bits[1])
            conn.sendall(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        elif bits[0] == "interim":
            # Interim responses ahead of the final one: in the same segment
            # as it, or each in a segment of its own.
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            parts = [b"HTTP/1.1 100 Continue\r\n\r\n",
                     b"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n",
                     b"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\narrived"]
            if bits[1] == "together":
                conn.sendall(b"".join(parts))
            else:
                for part in parts:
                    conn.sendall(part)
                    time.sleep(0.1)
        elif bits[0] == "streamhop":
            answer(conn, 307, b"", [(b"Location", b"/chunked")])
        elif bits[0] == "head":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
            time.sleep(5)
        elif bits[0] == "hold":
            conn.settimeout(10)
            conn.recv(1)
        else:
            answer(conn, 404, b"no such path")
    except Exception:
        pass
    finally:
        conn.close()

listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)
deadline = time.time() + 120
listener.settimeout(1)
while time.time() < deadline:
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        continue
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";

// A child process whose stdout goes to a file; killed and reaped on destruction.
struct Child
{
    // Zero means there is nothing to signal or wait for: no process was started, or it has already
    // been reaped.
    pid_t pid = 0;
    // Set as soon as the temporary file exists, so the destructor removes the file even when the
    // spawn itself fails.
    std::string outPath;

    Child() = default;
    // A copy would be a second owner that signals and reaps the same pid and unlinks the same
    // file.
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;

    // argv must not be empty, and argv[0] must be a path, because posix_spawn does not search
    // PATH. Use it once per object, since a second call would overwrite pid and outPath.
    bool Spawn(std::vector<std::string> const& argv)
    {
        char path[] = "/tmp/quoravel-http-peer-XXXXXX";
        // mkstemp replaces the X's in place, which is why path is a writable array and is copied
        // to outPath only afterwards.
        int const out = mkstemp(path);
        if (out < 0)
            return false;
        outPath = path;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions are carried out in the child alone, so the test's own stdout is left as it
        // was.
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        // Peers that log every request (python's http.server) stay quiet.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // These pointers borrow the strings in argv, which outlive the call. The cast is there
        // only because the spawn interface takes non-const char pointers.
        std::vector<char*> args;
        for (std::string const& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        // The argument list carries no length; the null pointer ends it.
        args.push_back(nullptr);
        // After a failed spawn the value of pid is unspecified, so it is put back to 0 before
        // anything can signal it.
        if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The child writes through its own duplicate, so the parent's descriptor is no longer
        // needed.
        close(out);
        return pid != 0;
    }
    // Reads the file afresh on each call, so while the child runs the result may be only the
    // beginning of what it will write.
    std::string Output() const
    {
        std::ifstream in(outPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Running()
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child lives and its pid once it has ended.
        // That second result also reaps it, so pid must be cleared: the system may give the number
        // to another process, which the destructor would then signal.
        if (pid != 0 && waitpid(pid, &status, WNOHANG) == pid)
            pid = 0;
        return pid != 0;
    }
    ~Child()
    {
        if (pid != 0)
        {
            kill(pid, SIGTERM);
            int status = 0;
            // Waiting reaps the process, so no zombie stays behind, and the output file is
            // unlinked only after its writer has gone.
            waitpid(pid, &status, 0);
        }
        if (!outPath.empty())
            unlink(outPath.c_str());
    }
};

// Whether something accepts connections on 127.0.0.1:port.
inline bool Accepts(int port)
{
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes a connection as soon as the port is listened on, so this holds even
    // before the server calls accept.
    bool const ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

// Binding to port 0 makes the kernel assign an unused port, and getsockname reads back which one.
// The socket is closed before returning so that the server can bind the number itself.
inline int FreePort()
{
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// The python fixture server; port 0 when python is missing.
struct FixtureServer
{
    Child child;
    int port = 0;

    FixtureServer()
    {
        if (access("/usr/bin/python3", X_OK) != 0 || !child.Spawn({"/usr/bin/python3", "-c", kFixtureScript}))
            return;
        // At most 500 rounds of 10 ms, about five seconds, cut short if python exits. In both
        // cases port stays 0.
        for (int i = 0; i < 500 && port == 0 && child.Running(); ++i)
        {
            std::string const text = child.Output();
            // The newline shows that the whole number has been written. Without that test, "51"
            // read early from "51234" would pass for a port.
            if (text.find('\n') != std::string::npos)
                port = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Nothing is inserted between port and path, so path has to begin with a slash.
    std::string Url(std::string const& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

inline void WriteTextFile(std::string const& path, std::string const& text)
{
    // The temporary stream is flushed and closed at the end of this statement, so a process
    // started next reads the whole file.
    std::ofstream(path, std::ios::binary) << text;
}

// nginx serving `root` over HTTP and, given a certificate and key, HTTPS,
// with "/tohttp" redirecting to the HTTP side. Ports 0 when nginx is missing.
struct NginxServer
{
    Child child;
    // Empty until the folder has been made; the destructor goes by this to decide whether there is
    // anything to delete.
    std::string prefix;
    int httpPort = 0;
    int httpsPort = 0;

    NginxServer(std::string const& root, std::string const& certificatePem, std::string const& keyPem)
    {
        if (access("/usr/sbin/nginx", X_OK) != 0)
            return;
        char folder[] = "/tmp/quoravel-nginx-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        prefix = folder;
        // mkdtemp creates the folder with mode 0700. nginx started as root runs its workers as
        // another user, who needs to be able to enter it.
        chmod(folder, 0755);
        int const plain = FreePort();
        int const secure = FreePort();
        WriteTextFile(prefix + "/cert.pem", certificatePem);
        WriteTextFile(prefix + "/key.pem", keyPem);
        // "daemon off" keeps nginx in the process that was spawned; otherwise it would fork, the
        // first process would exit and Running would report it gone. The pid file, error log and
        // temporary paths all lie under the prefix, so they need no system folders and disappear
        // with it.
        std::string const config =
            "worker_processes 1; daemon off; pid " + prefix + "/nginx.pid; error_log " + prefix +
            "/error.log;\n"
            "events { worker_connections 256; }\n"
            "http { access_log off; client_body_temp_path " + prefix + "/body; proxy_temp_path " + prefix +
            "/proxy; fastcgi_temp_path " + prefix + "/fcgi; uwsgi_temp_path " + prefix +
            "/uwsgi; scgi_temp_path " + prefix + "/scgi;\n"
            "  server { listen 127.0.0.1:" + std::to_string(plain) + "; root " + root + "; }\n"
            "  server { listen 127.0.0.1:" + std::to_string(secure) + " ssl; root " + root +
            "; ssl_certificate " + prefix + "/cert.pem; ssl_certificate_key " + prefix + "/key.pem;\n"
            "    location = /tohttp { return 302 http://127.0.0.1:" + std::to_string(plain) + "/; } }\n"
            "}\n";
        WriteTextFile(prefix + "/nginx.conf", config);
        if (!child.Spawn({"/usr/sbin/nginx", "-p", prefix, "-c", prefix + "/nginx.conf"}))
            return;
        for (int i = 0; i < 500 && child.Running(); ++i)
        {
            // Both ports are published together and only once both answer, so a test never sees
            // one without the other.
            if (Accepts(plain) && Accepts(secure))
            {
                httpPort = plain;
                httpsPort = secure;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~NginxServer()
    {
        // This body runs before the Child member is destroyed. SIGQUIT asks nginx for a graceful
        // stop, and the wait makes sure it has finished with the folder before that is deleted.
        // Clearing pid then keeps Child from signalling a process already reaped.
        if (child.pid != 0)
        {
            kill(child.pid, SIGQUIT);
            int status = 0;
            waitpid(child.pid, &status, 0);
            child.pid = 0;
        }
        if (!prefix.empty())
            std::system(("rm -rf '" + prefix + "'").c_str());
    }
};

} // namespace http_peers
