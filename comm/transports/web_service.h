// One web-service exchange with the printer: a fresh TCP connection, the POST that carries a
// protocol packet, the reply received until it is complete, the reply packet taken out of it,
// and the connection closed. Nothing is kept between exchanges.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// Results of an exchange besides 0 and -1 (a resolver failure is the resolver's own code).
inline constexpr int kWebServiceTimedOut = 4206;
inline constexpr int kWebServiceNoReply = 100000023;

// The TCP client of the exchange. Only the first address the resolver gives is used.
class C_MySock {
public:
    C_MySock() = default;
    virtual ~C_MySock() { MySocketClose(); }
    C_MySock(const C_MySock &) = delete;
    C_MySock &operator=(const C_MySock &) = delete;

    // Resolves host and port for a TCP stream of any family; 0, the resolver's error code, or -1
    // for an empty host. The host text is kept in any case.
    int SetHostInfo(const char *host, uint16_t port);
    // A socket of the first address's family; -1 without addresses or on failure.
    int MySocket();
    // Connects to the first address within the connection limit; 0 or -1.
    int MyConnect();
    // Connects socket to address, waiting at most kConnectLimit; the socket is blocking again
    // afterwards. 0 or -1.
    int zConnect(int socket, const sockaddr *address, socklen_t length);
    // Sets the descriptor's status flags to exactly flags; 0 or the errno value.
    int zSetBlockMode(int socket, int flags);
    // Waits until the socket is readable: 0, kWebServiceTimedOut, or a negative value on error.
    int MySelect(int milliseconds);
    // One receive; count is its result. The negative result, else 0; -1 for a null buffer.
    int MyReceive(void *buffer, std::size_t size, long &count);
    // Sends every byte, each wait for the peer to take more bounded by milliseconds: 0, -1 on a
    // send error, kWebServiceTimedOut when the peer takes nothing for that long.
    int MySend(const void *data, std::size_t length, int milliseconds);
    // Closes the socket and frees the addresses; the close's result, 0 when nothing was open.
    int MySocketClose();

    const std::string &host() const { return m_strHost; }
    // Whether the first resolved address is IPv6.
    bool IsIpv6() const;

    static constexpr std::chrono::seconds kConnectLimit{10};

private:
    std::string m_strHost;
    int m_nSocket = -1;
    addrinfo *m_pAddrInfo = nullptr;
};

class C_WebService {
public:
    C_WebService(std::string address, uint16_t port)
        : m_strAddress(std::move(address)), m_uPort(port) {}
    virtual ~C_WebService() { Close(); }

    // Resolves, makes the socket and connects; the first failure's code.
    int Open();
    // Builds the request for the kind and sends it whole.
    int Write(int kind, const void *data, std::size_t length, int milliseconds);
    // Receives the reply and copies its packet into buffer. Each wait for a chunk is bounded by
    // milliseconds, and the whole reply by three times that.
    int Read(int kind, void *buffer, std::size_t capacity, int milliseconds, std::size_t &count);
    // Open, Write, Read and Close: the first failure's code, else 0 with the reply packet's size
    // in count.
    int WriteRead(int kind, const void *data, std::size_t length, void *buffer,
                  std::size_t capacity, std::size_t &count, int milliseconds);
    int Close() { return m_sock.MySocketClose(); }

    // The host as it goes into the Host header and the protocol namespace: an IPv6 address in
    // brackets, without its zone.
    std::string HostText() const;

private:
    C_MySock m_sock;
    std::string m_strAddress;
    uint16_t m_uPort;
};
