// TLS as SQL Server speaks it over TDS 7.x: the handshake travels inside PRELOGIN packets, then
// TLS records carry the TDS packets (for the whole session, or for the LOGIN7 packet only).
#pragma once

#include <openssl/ssl.h>

#include <string>

#include "standin_wire.h"

namespace standin {

//! The server's certificate and key, loaded once and shared by every connection.
//! Threads: read-only after construction.
class tls_context {
 public:
  //! Loads a PEM certificate (chain) and its private key. Throws std::runtime_error naming the
  //! file and OpenSSL's reason when either cannot be used.
  tls_context(const std::string& cert_file, const std::string& key_file);
  ~tls_context();
  tls_context(const tls_context&) = delete;
  tls_context& operator=(const tls_context&) = delete;

  SSL_CTX* get() const { return ctx_; }

 private:
  SSL_CTX* ctx_ = nullptr;
};

//! One connection's TLS session. The records go through memory buffers, so the same session
//! serves the handshake (wrapped in PRELOGIN packets) and the records that follow it (sent on
//! the socket as they are). Threads: one connection, one thread.
class tls_transport : public tds_transport {
 public:
  //! `fd` is the client's socket; neither it nor `context` is owned.
  tls_transport(const tls_context& context, int fd);
  ~tls_transport() override;
  tls_transport(const tls_transport&) = delete;
  tls_transport& operator=(const tls_transport&) = delete;

  //! Runs the server's side of the handshake: the client's records arrive in PRELOGIN
  //! packets read from `io` (still on the socket), the server's go back in PRELOGIN packets.
  //! Returns false (with OpenSSL's reason in `error`) when it fails or the client leaves.
  bool handshake(tds_stream& io, std::string& error);

  long receive(char* buf, size_t len, bool wait) override;
  void send(const char* data, size_t len) override;

 private:
  void send_pending();

  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;   // records from the client, not yet read by the session
  BIO* out_ = nullptr;  // records from the session, not yet sent
  socket_transport socket_;
};

}  // namespace standin
