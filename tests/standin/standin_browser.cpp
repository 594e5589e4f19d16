/*
 * Answers the SQL Server browser's UDP questions for one instance on the loopback address.
 * bind_socket opens the datagram socket, and serve_one takes one pending datagram from it without
 * blocking. serve_one passes the datagram to answer and sends any non-empty reply back to the
 * sender's address. answer replies with SVR_RESP to the two broadcast/unicast-all kinds, and to a
 * unicast-instance request only when it names this instance.
 */
#include "standin_browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "standin_types.h"

namespace standin {

std::string browser_service::answer(std::string_view request) const {
  // An empty datagram has no kind byte, so it gets no reply rather than an out-of-range read.
  if (request.empty()) return "";
  const uint8_t kind = static_cast<uint8_t>(request[0]);
  if (kind == 0x04) {
    // CLNT_UCAST_INST: the instance name, ended by a NUL (at most 32 bytes with it).
    std::string_view name = request.substr(1);
    // The name stops at the first NUL; with no NUL the whole rest of the datagram is compared.
    name = name.substr(0, name.find('\0'));
    if (!iequal(name, instance_)) return "";
  } else if (kind != 0x02 && kind != 0x03) {
    return "";
  }
  // SVR_RESP: 0x05, the length of the text (2 bytes, little-endian), then the instance's
  // properties as NAME;VALUE pairs, the whole ended by ";;".
  const std::string text = "ServerName;STANDIN;InstanceName;" + instance_ + ";IsClustered;No;Version;16.0.1000.6;tcp;" +
                           std::to_string(tcp_port_) + ";;";
  std::string reply(1, static_cast<char>(0x05));
  // Length low byte first: a 300-byte text gives 0x2C then 0x01.
  reply += static_cast<char>(text.size() & 0xFF);
  reply += static_cast<char>(text.size() >> 8);
  return reply + text;
}

int browser_service::bind_socket(int udp_port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(udp_port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // close may overwrite errno, so the bind failure's code is restored for the caller.
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

void browser_service::serve_one(int fd) const {
  char buf[2048];
  sockaddr_storage from{};
  socklen_t from_len = sizeof from;
  // MSG_DONTWAIT makes an empty queue return at once (got < 0), so polling callers never stall;
  // datagrams over 2048 bytes arrive truncated.
  ssize_t got = recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &from_len);
  if (got <= 0) return;
  std::string reply = answer(std::string_view(buf, static_cast<size_t>(got)));
  if (!reply.empty()) sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
}

}  // namespace standin
