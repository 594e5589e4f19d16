// The TDS wire: packets in and out of one connection, and the tokens of a reply (COLMETADATA,
// ROW, DONE, ERROR/INFO, ENVCHANGE, LOGINACK) for TDS 7.1 to 7.4.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standin_types.h"

namespace standin {

// TDS versions as LOGIN7 carries them (little-endian DWORD).
constexpr uint32_t tds71 = 0x71000001;
constexpr uint32_t tds72 = 0x72090002;
constexpr uint32_t tds73 = 0x730B0003;
constexpr uint32_t tds74 = 0x74000004;

// Packet types.
constexpr uint8_t pkt_batch = 0x01;
constexpr uint8_t pkt_rpc = 0x03;
constexpr uint8_t pkt_reply = 0x04;
constexpr uint8_t pkt_attention = 0x06;
constexpr uint8_t pkt_login7 = 0x10;
constexpr uint8_t pkt_transaction = 0x0E;
constexpr uint8_t pkt_prelogin = 0x12;
constexpr uint8_t pkt_sspi = 0x11;

// DONE status bits.
constexpr uint16_t done_final = 0x0000;
constexpr uint16_t done_more = 0x0001;
constexpr uint16_t done_error = 0x0002;
constexpr uint16_t done_count = 0x0010;
constexpr uint16_t done_attn = 0x0020;

// The collation of every character column: SQL_Latin1_General_CP1_CI_AS, code page 1252.
extern const char collation_bytes[5];

struct connection_closed {};

//! Where the bytes of a connection go: the socket itself, or a TLS session over it.
class tds_transport {
 public:
  virtual ~tds_transport() = default;
  //! Reads up to `len` bytes. With `wait`, blocks until some arrive; without, returns -1 when
  //! none are ready. Returns 0 when the client has gone.
  virtual long receive(char* buf, size_t len, bool wait) = 0;
  //! Sends all of `data`; throws connection_closed when the client has gone.
  virtual void send(const char* data, size_t len) = 0;
};

//! The socket itself.
class socket_transport : public tds_transport {
 public:
  explicit socket_transport(int fd) : fd_(fd) {}
  long receive(char* buf, size_t len, bool wait) override;
  void send(const char* data, size_t len) override;

 private:
  int fd_;
};

//! One client connection: reads whole messages, writes replies cut into packets. The reply is
//! built in `out` and sent in packets as it grows, so a reply of any size streams.
//! Threads: one connection, one thread.
class tds_stream {
 public:
  explicit tds_stream(int fd);

  //! Reads and writes through `transport` from now on (nullptr: the socket again). The caller
  //! keeps `transport` alive while it is used.
  void use_transport(tds_transport* transport) { transport_ = transport ? transport : &socket_; }

  //! Reads one message (all packets up to the one marked end-of-message). Returns false when the
  //! client has gone. An attention signal comes back as type pkt_attention with no payload.
  bool read_message(uint8_t& type, std::string& payload);

  std::string out;  //!< reply payload not yet sent

  //! Sends the whole packets held in `out` once enough has gathered; polls for an attention
  //! signal meanwhile. Throws connection_closed when the client has gone.
  void flush_some();
  //! Sends the rest of `out` in packets of `type`, marking the last packet end-of-message.
  void end_message(uint8_t type = pkt_reply);
  //! True once the client asked to cancel the running request (the signal is consumed).
  bool attention() const { return attention_; }
  void clear_attention() { attention_ = false; }

  void set_packet_size(uint32_t size) { packet_size_ = size; }
  uint32_t packet_size() const { return packet_size_; }

 private:
  void send_packets(bool final, uint8_t type = pkt_reply);
  void poll_attention();
  bool fill_input(size_t need);

  socket_transport socket_;
  tds_transport* transport_;
  uint32_t packet_size_ = 4096;
  std::string in_;
  bool attention_ = false;
  std::string send_buf_;
};

// Little-endian writers.
inline void put_u8(std::string& out, uint8_t v) { out += static_cast<char>(v); }
inline void put_u16(std::string& out, uint16_t v) {
  char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.append(b, 2);
}
inline void put_u32(std::string& out, uint32_t v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out.append(b, 4);
}
inline void put_u64(std::string& out, uint64_t v) {
  put_u32(out, static_cast<uint32_t>(v));
  put_u32(out, static_cast<uint32_t>(v >> 32));
}
//! B_VARCHAR: character count in one byte, then UTF-16LE.
void put_b_varchar(std::string& out, std::string_view utf8);
//! US_VARCHAR: character count in two bytes, then UTF-16LE.
void put_us_varchar(std::string& out, std::string_view utf8);

//! The columns of a result as sent: the declared columns plus how each travels at this version.
class result_layout {
 public:
  result_layout(const std::vector<column_def>& columns, uint32_t version, std::string owner = "",
                std::string table = "");
  //! COLMETADATA token.
  void write_metadata(std::string& out) const;
  //! ROW token for `row` (one cell per column).
  void write_row(std::string& out, const std::vector<cell>& row) const;

 private:
  enum class wire : uint8_t;
  struct column_wire {
    const column_def* col;
    wire kind;
    uint8_t len;
  };
  void write_value(std::string& out, const column_wire& cw, const cell& value) const;

  const std::vector<column_def>& columns_;
  uint32_t version_;
  std::string owner_, table_;
  std::vector<column_wire> wires_;
};

void write_done(std::string& out, uint8_t token, uint16_t status, uint16_t cur_cmd, uint64_t count, uint32_t version);
//! ERROR (class > 10) or INFO token.
void write_message(std::string& out, int32_t number, uint8_t state, uint8_t severity, std::string_view text,
                   std::string_view proc, uint32_t version);
void write_envchange(std::string& out, uint8_t type, std::string_view new_value, std::string_view old_value);
void write_return_status(std::string& out, int32_t status);

}  // namespace standin
