/*
 * Wraps OpenSSL for the server side of TDS encryption. A tls_context loads the certificate and key
 * into an SSL_CTX held to TLS 1.2, and each tls_transport builds an SSL session from it over two
 * memory BIOs. handshake writes the client's PRELOGIN payloads into the input BIO and sends
 * whatever OpenSSL puts in the output BIO back as PRELOGIN packets, until the handshake ends.
 * After that, receive reads raw socket bytes into the input BIO whenever SSL_read wants more, and
 * send encrypts in chunks and flushes the output BIO straight onto the socket.
 */
#include "standin_tls.h"

#include <openssl/err.h>

#include <stdexcept>

namespace standin {

namespace {

// Takes the oldest queued OpenSSL error and clears the rest of the queue, so a later failure
// cannot report a stale reason.
std::string openssl_reason() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

tls_context::tls_context(const std::string& cert_file, const std::string& key_file) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_) throw std::runtime_error("cannot make a TLS context: " + openssl_reason());
  // Servers of today answer TDS 7.x clients with TLS 1.2; TLS 1.3 comes only with TDS 8's
  // strict encryption, where TLS runs before any TDS packet.
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
  // No session tickets: nothing may follow the handshake but the client's own TDS packets.
  SSL_CTX_set_options(ctx_, SSL_OP_NO_TICKET);
  // The server-side session cache is off as well, so no session state is kept from one connection
  // to the next.
  SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
  if (SSL_CTX_use_certificate_chain_file(ctx_, cert_file.c_str()) != 1) {
    std::string reason = openssl_reason();
    // The context is freed by hand before throwing, because the destructor never runs when a
    // constructor throws.
    SSL_CTX_free(ctx_);
    throw std::runtime_error(cert_file + ": " + reason);
  }
  if (SSL_CTX_use_PrivateKey_file(ctx_, key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx_) != 1) {
    std::string reason = openssl_reason();
    SSL_CTX_free(ctx_);
    throw std::runtime_error(key_file + ": " + reason);
  }
}

tls_context::~tls_context() { SSL_CTX_free(ctx_); }

tls_transport::tls_transport(const tls_context& context, int fd) : socket_(fd) {
  ssl_ = SSL_new(context.get());
  in_ = BIO_new(BIO_s_mem());
  out_ = BIO_new(BIO_s_mem());
  BIO_set_mem_eof_return(in_, -1);  // an empty buffer means "wait for more", not the end
  SSL_set_bio(ssl_, in_, out_);     // the session owns both buffers from here
  SSL_set_accept_state(ssl_);
}

tls_transport::~tls_transport() { SSL_free(ssl_); }

bool tls_transport::handshake(tds_stream& io, std::string& error) {
  for (;;) {
    uint8_t type;
    std::string payload;
    if (!io.read_message(type, payload)) {
      error = "the client left during the TLS handshake";
      return false;
    }
    if (type != pkt_prelogin) {
      error = "packet type " + std::to_string(type) + " during the TLS handshake";
      return false;
    }
    // Each PRELOGIN payload carries TLS records from the client; bytes SSL_do_handshake does not
    // consume stay in the memory BIO for the next round.
    BIO_write(in_, payload.data(), static_cast<int>(payload.size()));
    int done = SSL_do_handshake(ssl_);
    int failure = done == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, done);
    char buf[16384];
    int got;
    while ((got = BIO_read(out_, buf, sizeof buf)) > 0) io.out.append(buf, static_cast<size_t>(got));
    if (!io.out.empty()) io.end_message(pkt_prelogin);  // an alert goes back too
    // Success is returned only after the last flight has been flushed, so the client has the
    // server's final handshake records before the session moves to raw records.
    if (done == 1) return true;
    if (failure != SSL_ERROR_WANT_READ) {
      error = "TLS handshake failed: " + openssl_reason();
      return false;
    }
  }
}

long tls_transport::receive(char* buf, size_t len, bool wait) {
  for (;;) {
    // SSL_read takes an int length, so one read asks for at most 2^30 bytes.
    int got = SSL_read(ssl_, buf, static_cast<int>(std::min<size_t>(len, 1 << 30)));
    if (got > 0) return got;
    if (SSL_get_error(ssl_, got) != SSL_ERROR_WANT_READ) return 0;  // close_notify or a broken record
    char raw[16384 + 512];
    // The socket is read only when OpenSSL wants more ciphertext; a socket result of zero or below
    // goes straight back to the caller.
    long raw_got = socket_.receive(raw, sizeof raw, wait);
    if (raw_got <= 0) return raw_got;
    BIO_write(in_, raw, static_cast<int>(raw_got));
  }
}

void tls_transport::send(const char* data, size_t len) {
  while (len > 0) {
    int chunk = static_cast<int>(std::min<size_t>(len, 1 << 20));
    // SSL_write is given at most 1 MiB at a time so the int length cannot overflow; any short
    // result ends the connection.
    if (SSL_write(ssl_, data, chunk) != chunk) throw connection_closed{};
    // Flushing after each chunk keeps the memory BIO from holding the whole message.
    send_pending();
    data += chunk;
    len -= static_cast<size_t>(chunk);
  }
}

void tls_transport::send_pending() {
  // 16384 is the largest TLS plaintext record, and the extra 512 bytes leave room for a record's
  // header and overhead.
  char buf[16384 + 512];
  int got;
  while ((got = BIO_read(out_, buf, sizeof buf)) > 0) socket_.send(buf, static_cast<size_t>(got));
}

}  // namespace standin
