// The browser service of a named instance: answers a client's UDP question "which TCP port
// does instance NAME listen on?" as SQL Server's browser does (CLNT_UCAST_INST 0x04,
// CLNT_UCAST_EX 0x03 and CLNT_BCAST_EX 0x02, each answered with SVR_RESP 0x05).
#pragma once

#include <string>
#include <string_view>

namespace standin {

class browser_service {
 public:
  //! Answers for `instance` (compared without case), served on TCP `tcp_port`.
  browser_service(std::string instance, int tcp_port) : instance_(std::move(instance)), tcp_port_(tcp_port) {}

  //! The reply to one request datagram; empty when the request gets none (an unknown instance,
  //! a request for the dedicated administrator connection, anything malformed).
  std::string answer(std::string_view request) const;

  //! Binds a UDP socket on 127.0.0.1:`udp_port`. Returns it, or -1 with errno set.
  static int bind_socket(int udp_port);

  //! Reads one datagram from `fd` and answers its sender. Threads: one caller at a time.
  void serve_one(int fd) const;

 private:
  std::string instance_;
  int tcp_port_;
};

}  // namespace standin
