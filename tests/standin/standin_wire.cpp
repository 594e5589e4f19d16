#include "standin_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace standin {

// The same five collation bytes follow every character type, both in column metadata and in
// sql_variant character values, whatever `column_def::collation` holds.
const char collation_bytes[5] = {0x09, 0x04, static_cast<char>(0xD0), 0x00, 0x34};

namespace {

// Any 16 bytes but FreeTDS's placeholder work as a text pointer.
const char text_pointer[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Wire length of a decimal value including its sign byte: precision 1-9 gives 5 (sign plus 4
// magnitude bytes), 10-19 gives 9, 20-28 gives 13, and 29-38 gives 17. For example, decimal(18,2)
// gives 9.
uint8_t decimal_length(uint8_t precision) {
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// Bytes of a time part with `scale` fractional digits: scale 0-2 gives 3, 3-4 gives 4, and 5-7
// gives 5.
uint8_t time_length(uint8_t scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

// Writes the low `count` bytes of `v`, least significant first, and drops the higher bytes. For
// example, v = 0x010203 with count 3 gives 03 02 01.
void put_bytes_le(std::string& out, uint64_t v, int count) {
  for (int k = 0; k < count; ++k) out += static_cast<char>(v >> (8 * k));
}

// Writes the length byte, the sign byte and then len-1 magnitude bytes, least significant first.
// For example, -12345 at precision 5 gives 05, 00, 39 30 00 00.
void put_decimal(std::string& out, __int128 v, uint8_t precision) {
  uint8_t len = decimal_length(precision);
  put_u8(out, len);
  put_u8(out, v < 0 ? 0 : 1);  // sign: 1 = positive
  unsigned __int128 mag = v < 0 ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
  for (int k = 0; k < len - 1; ++k) out += static_cast<char>(static_cast<uint8_t>(mag >> (8 * k)));
}

// Money goes as its 64-bit two's-complement value split in halves, the high 32 bits before the low
// ones. So 0.0001 (i = 1) gives a high half of 0 and a low half of 1.
void put_money8(std::string& out, int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  put_u32(out, static_cast<uint32_t>(u >> 32));  // high DWORD first
  put_u32(out, static_cast<uint32_t>(u));
}

// The day number of 1900-01-01, computed once. Datetime and smalldatetime send their day count
// relative to it. For example, 2000-01-01 is sent as 36524, and an earlier date gives a negative
// count that is cast to unsigned.
int64_t days_1900() {
  static const int64_t d = days_from_civil(1900, 1, 1);
  return d;
}

// Turns display order into wire order: the first four bytes are reversed, the next two pairs are
// each swapped, and the last eight stay as they are. So display bytes 00 01 02 03 04 05 06 07
// become 03 02 01 00 05 04 07 06. `g` needs at least 16 bytes.
void put_guid(std::string& out, const std::string& g) {
  static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int k = 0; k < 16; ++k) out += g[order[k]];
}

// PLP form: the total length in 8 bytes, one chunk (a 4-byte length plus the data) when the data
// is non-empty, then a zero chunk length as the terminator. An empty value is therefore length 0
// followed by the terminator, which differs from the all-ones NULL written in write_value.
void put_plp(std::string& out, std::string_view data) {
  put_u64(out, data.size());
  if (!data.empty()) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    out.append(data);
  }
  put_u32(out, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Packets

long socket_transport::receive(char* buf, size_t len, bool wait) {
  // Returns the byte count read, 0 when the peer closed or on an error, and -1 only in non-waiting
  // mode when nothing is pending. An interrupted call is retried. fill_input treats anything not
  // positive as the end, and poll_attention tells 0 (closed) from -1 (nothing pending).
  for (;;) {
    ssize_t got = ::recv(fd_, buf, len, wait ? 0 : MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return !wait && (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : 0;
    return got;
  }
}

// ::send may write only part of the data, so the loop continues until all of it is written.
// MSG_NOSIGNAL makes a closed peer show up as an error instead of a signal, and any error or
// zero-byte write throws connection_closed.
void socket_transport::send(const char* data, size_t len) {
  while (len > 0) {
    ssize_t sent = ::send(fd_, data, len, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) throw connection_closed{};
    data += sent;
    len -= static_cast<size_t>(sent);
  }
}

// Reads and writes go through `transport_`, which starts out pointing at the owned socket.
tds_stream::tds_stream(int fd) : socket_(fd), transport_(&socket_) {}

// Blocks until `in_` holds at least `need` bytes; any bytes beyond that stay buffered for the next
// packet. It returns false on close or error, keeping whatever partial data arrived.
bool tds_stream::fill_input(size_t need) {
  while (in_.size() < need) {
    char buf[65536];
    long got = transport_->receive(buf, sizeof buf, true);
    if (got <= 0) return false;
    in_.append(buf, static_cast<size_t>(got));
  }
  return true;
}

// A packet header is the type byte, the status byte and a 16-bit big-endian length that includes
// the 8-byte header. For example, 01 01 00 20 is a 32-byte packet with 24 payload bytes that ends
// the message. Payloads are joined until a packet has status bit 0x01, and `type` ends up as the
// last packet's type.
bool tds_stream::read_message(uint8_t& type, std::string& payload) {
  payload.clear();
  for (;;) {
    if (!fill_input(8)) return false;
    uint8_t pkt_type = static_cast<uint8_t>(in_[0]);
    uint8_t status = static_cast<uint8_t>(in_[1]);
    size_t len = (static_cast<uint8_t>(in_[2]) << 8) | static_cast<uint8_t>(in_[3]);
    // A length shorter than the header itself cannot be framed, so the message is refused.
    if (len < 8) return false;
    if (!fill_input(len)) return false;
    type = pkt_type;
    payload.append(in_, 8, len - 8);
    in_.erase(0, len);
    // An attention ends the read at once with an empty payload, discarding anything gathered from
    // earlier packets.
    if (pkt_type == pkt_attention) {
      payload.clear();
      return true;
    }
    if (status & 0x01) return true;
  }
}

// Drains whatever is readable into `in_` without blocking and throws if the peer has closed. It
// then consumes a complete attention packet only if one sits at the front of the buffer, setting
// `attention_`.
void tds_stream::poll_attention() {
  for (;;) {
    char buf[4096];
    long got = transport_->receive(buf, sizeof buf, false);
    if (got > 0) {
      in_.append(buf, static_cast<size_t>(got));
      continue;
    }
    if (got == 0) throw connection_closed{};
    break;
  }
  if (in_.size() >= 8 && static_cast<uint8_t>(in_[0]) == pkt_attention) {
    size_t len = (static_cast<uint8_t>(in_[2]) << 8) | static_cast<uint8_t>(in_[3]);
    if (len >= 8 && in_.size() >= len) {
      in_.erase(0, len);
      attention_ = true;
    }
  }
}

// Each packet carries up to packet_size_-8 payload bytes. For example, with packet_size_ 4096 and
// 10000 bytes buffered, a final send emits packets of 4088, 4088 and 1824 bytes, the last with
// status 1. A non-final send emits only the two full packets and keeps the 1824 bytes.
void tds_stream::send_packets(bool final, uint8_t type) {
  const size_t chunk = packet_size_ - 8;
  size_t pos = 0;
  send_buf_.clear();
  // A non-final send takes only full chunks, and a leftover of exactly one chunk also waits. A
  // final send takes everything, and with an empty `out` it still sends one empty packet that ends
  // the message.
  while (out.size() - pos > chunk || (final && pos < out.size()) || (final && out.empty() && pos == 0)) {
    size_t len = std::min(chunk, out.size() - pos);
    // The end-of-message status goes only on the packet that empties `out` during a final send.
    bool last = final && pos + len == out.size();
    // clang-format off
    char header[8] = {static_cast<char>(type), static_cast<char>(last ? 1 : 0),
                      static_cast<char>((len + 8) >> 8), static_cast<char>(len + 8),
                      0, 55,  // SPID
                      1, 0};
    // clang-format on
    send_buf_.append(header, 8);
    // The length field is written big-endian; the char cast keeps only its low byte in the fourth
    // header byte.
    send_buf_.append(out, pos, len);
    pos += len;
    // Packets are batched and written once 64 KiB has collected, so a large result does not cost
    // one system call per packet.
    if (send_buf_.size() >= 65536) {
      transport_->send(send_buf_.data(), send_buf_.size());
      send_buf_.clear();
    }
    // Without this break, the empty final packet would repeat forever, because `pos` stays 0 and
    // the loop condition keeps holding.
    if (last) break;
  }
  if (!send_buf_.empty()) transport_->send(send_buf_.data(), send_buf_.size());
  // Only the bytes actually sent are removed; a partial chunk left by a non-final send stays for
  // the next call.
  out.erase(0, pos);
}

void tds_stream::flush_some() {
  // Nothing is sent until at least 16 packets' worth is buffered (65536 bytes at a packet size of
  // 4096). Polling first lets a cancel be noticed while a long result is still streaming.
  if (out.size() < 16 * static_cast<size_t>(packet_size_)) return;
  poll_attention();
  send_packets(false);
}

// The final send flushes the whole buffer and marks the last packet as the end of the message.
void tds_stream::end_message(uint8_t type) { send_packets(true, type); }

// ---------------------------------------------------------------------------------------------
// Tokens

void put_b_varchar(std::string& out, std::string_view utf8) {
  // B_VARCHAR form: the length byte counts UTF-16 code units and is capped at 255, and at most 510
  // bytes follow. So a 300-unit name is cut to 255 units.
  std::string u = utf8_to_utf16le(utf8);
  put_u8(out, static_cast<uint8_t>(std::min<size_t>(u.size() / 2, 255)));
  out.append(u, 0, std::min<size_t>(u.size(), 510));
}

void put_us_varchar(std::string& out, std::string_view utf8) {
  std::string u = utf8_to_utf16le(utf8);
  // US_VARCHAR form: a 16-bit count of UTF-16 code units, with the text not cut.
  put_u16(out, static_cast<uint16_t>(u.size() / 2));
  out += u;
}

// From TDS 7.2 the row count takes 8 bytes; before that it is cut to 4.
void write_done(std::string& out, uint8_t token, uint16_t status, uint16_t cur_cmd, uint64_t count, uint32_t version) {
  put_u8(out, token);
  put_u16(out, status);
  put_u16(out, cur_cmd);
  if (version >= tds72)
    put_u64(out, count);
  else
    put_u32(out, static_cast<uint32_t>(count));
}

void write_message(std::string& out, int32_t number, uint8_t state, uint8_t severity, std::string_view text,
                   std::string_view proc, uint32_t version) {
  // The body is built separately because the token carries its length before it. It holds the
  // number, state, severity, text, the server name, the procedure name and a line number of 1 (4
  // bytes from TDS 7.2, 2 before).
  std::string body;
  put_u32(body, static_cast<uint32_t>(number));
  put_u8(body, state);
  put_u8(body, severity);
  put_us_varchar(body, text);
  put_b_varchar(body, "STANDIN");
  put_b_varchar(body, proc);
  if (version >= tds72)
    put_u32(body, 1);
  else
    put_u16(body, 1);
  // One token byte is used for severity above 10 and another for 10 or less.
  put_u8(out, severity > 10 ? 0xAA : 0xAB);
  put_u16(out, static_cast<uint16_t>(body.size()));
  out += body;
}

void write_envchange(std::string& out, uint8_t type, std::string_view new_value, std::string_view old_value) {
  // The type byte, then the new and old values as B_VARCHAR, all behind the token byte and a
  // 16-bit body length.
  std::string body;
  put_u8(body, type);
  put_b_varchar(body, new_value);
  put_b_varchar(body, old_value);
  put_u8(out, 0xE3);
  put_u16(out, static_cast<uint16_t>(body.size()));
  out += body;
}

void write_return_status(std::string& out, int32_t status) {
  // The token byte, followed by the status as four bytes.
  put_u8(out, 0x79);
  put_u32(out, static_cast<uint32_t>(status));
}

// clang-format off
enum class result_layout::wire : uint8_t {
  fixed_bit, fixed_int1, fixed_int2, fixed_int4, fixed_int8, fixed_real, fixed_float, fixed_money,
  fixed_smallmoney, fixed_datetime, fixed_smalldatetime,
  intn, bitn, fltn4, fltn8, moneyn8, moneyn4, datetimn8, datetimn4,
  decimaln, date, time, datetime2, datetimeoffset, date_as_text,
  bigchar, bigvarchar, nchar, nvarchar, bigbinary, bigvarbinary,
  plp_char, plp_nchar, plp_binary, plp_xml, text, ntext, image, guid, variant
};
// clang-format on

result_layout::result_layout(const std::vector<column_def>& columns, uint32_t version, std::string owner,
                             std::string table)
    : columns_(columns), version_(version), owner_(std::move(owner)), table_(std::move(table)) {
  // From TDS 7.2, (max) types go as PLP streams; from 7.3, date, time, datetime2 and
  // datetimeoffset have wire types of their own, and before that they go as text.
  const bool plp = version >= tds72, dates = version >= tds73;
  for (const auto& c : columns) {
    // `len` matters only for the integer and bit kinds; each entry points into the vector passed
    // in, so that vector must outlive the layout unchanged.
    column_wire w{&c, wire::intn, 0};
    // A NOT NULL column of a fixed-size type uses the form without a length byte, which has no way
    // to say NULL. A nullable column uses the n-form, whose zero length byte means NULL. Decimal
    // and the variable types ignore this.
    bool fixed = !c.nullable;
    switch (c.type) {
      case sql_type::bit:
        w.kind = fixed ? wire::fixed_bit : wire::bitn;
        w.len = 1;
        break;
      case sql_type::tinyint:
        w.kind = fixed ? wire::fixed_int1 : wire::intn;
        w.len = 1;
        break;
      case sql_type::smallint:
        w.kind = fixed ? wire::fixed_int2 : wire::intn;
        w.len = 2;
        break;
      case sql_type::int_:
        w.kind = fixed ? wire::fixed_int4 : wire::intn;
        w.len = 4;
        break;
      case sql_type::bigint:
        w.kind = fixed ? wire::fixed_int8 : wire::intn;
        w.len = 8;
        break;
      case sql_type::real: w.kind = fixed ? wire::fixed_real : wire::fltn4; break;
      case sql_type::float_: w.kind = fixed ? wire::fixed_float : wire::fltn8; break;
      case sql_type::money: w.kind = fixed ? wire::fixed_money : wire::moneyn8; break;
      case sql_type::smallmoney: w.kind = fixed ? wire::fixed_smallmoney : wire::moneyn4; break;
      case sql_type::datetime: w.kind = fixed ? wire::fixed_datetime : wire::datetimn8; break;
      case sql_type::smalldatetime: w.kind = fixed ? wire::fixed_smalldatetime : wire::datetimn4; break;
      case sql_type::decimal:
      case sql_type::numeric: w.kind = wire::decimaln; break;
      case sql_type::date: w.kind = dates ? wire::date : wire::date_as_text; break;
      case sql_type::time: w.kind = dates ? wire::time : wire::date_as_text; break;
      case sql_type::datetime2: w.kind = dates ? wire::datetime2 : wire::date_as_text; break;
      case sql_type::datetimeoffset: w.kind = dates ? wire::datetimeoffset : wire::date_as_text; break;
      case sql_type::char_: w.kind = wire::bigchar; break;
      // A length of -1 means (max): it becomes a PLP stream from TDS 7.2 and text before.
      // varbinary(max) and nvarchar(max) follow the same rule.
      case sql_type::varchar: w.kind = c.length >= 0 ? wire::bigvarchar : plp ? wire::plp_char : wire::text; break;
      case sql_type::nchar: w.kind = wire::nchar; break;
      case sql_type::nvarchar: w.kind = c.length >= 0 ? wire::nvarchar : plp ? wire::plp_nchar : wire::ntext; break;
      case sql_type::text: w.kind = wire::text; break;
      case sql_type::ntext: w.kind = wire::ntext; break;
      case sql_type::image: w.kind = wire::image; break;
      case sql_type::binary: w.kind = wire::bigbinary; break;
      case sql_type::varbinary:
        w.kind = c.length >= 0 ? wire::bigvarbinary : plp ? wire::plp_binary : wire::image;
        break;
      case sql_type::timestamp: w.kind = wire::bigbinary; break;
      // Before TDS 7.2, xml goes as ntext.
      case sql_type::xml: w.kind = plp ? wire::plp_xml : wire::ntext; break;
      case sql_type::uniqueidentifier: w.kind = wire::guid; break;
      case sql_type::sql_variant: w.kind = wire::variant; break;
    }
    wires_.push_back(w);
  }
}

void result_layout::write_metadata(std::string& out) const {
  put_u8(out, 0x81);
  put_u16(out, static_cast<uint16_t>(wires_.size()));
  for (const auto& w : wires_) {
    const column_def& c = *w.col;
    // The user type is 80 for timestamp and 0 otherwise, taking 4 bytes from TDS 7.2 and 2 before.
    uint32_t user_type = c.type == sql_type::timestamp ? 80 : 0;
    if (version_ >= tds72)
      put_u32(out, user_type);
    else
      put_u16(out, static_cast<uint16_t>(user_type));
    uint16_t flags = 0x0008;  // updateability unknown
    // Nullable sets bit 0x0001 and identity sets bit 0x0010.
    if (c.nullable) flags |= 0x0001;
    if (c.identity) flags |= 0x0010;
    put_u16(out, flags);
    bool table_name = false;
    switch (w.kind) {
      case wire::fixed_bit: put_u8(out, 0x32); break;
      case wire::fixed_int1: put_u8(out, 0x30); break;
      case wire::fixed_int2: put_u8(out, 0x34); break;
      case wire::fixed_int4: put_u8(out, 0x38); break;
      case wire::fixed_int8: put_u8(out, 0x7F); break;
      case wire::fixed_real: put_u8(out, 0x3B); break;
      case wire::fixed_float: put_u8(out, 0x3E); break;
      case wire::fixed_money: put_u8(out, 0x3C); break;
      case wire::fixed_smallmoney: put_u8(out, 0x7A); break;
      case wire::fixed_datetime: put_u8(out, 0x3D); break;
      case wire::fixed_smalldatetime: put_u8(out, 0x3A); break;
      case wire::intn:
        put_u8(out, 0x26);
        put_u8(out, w.len);
        break;
      case wire::bitn:
        put_u8(out, 0x68);
        put_u8(out, 1);
        break;
      case wire::fltn4:
        put_u8(out, 0x6D);
        put_u8(out, 4);
        break;
      case wire::fltn8:
        put_u8(out, 0x6D);
        put_u8(out, 8);
        break;
      case wire::moneyn8:
        put_u8(out, 0x6E);
        put_u8(out, 8);
        break;
      case wire::moneyn4:
        put_u8(out, 0x6E);
        put_u8(out, 4);
        break;
      case wire::datetimn8:
        put_u8(out, 0x6F);
        put_u8(out, 8);
        break;
      case wire::datetimn4:
        put_u8(out, 0x6F);
        put_u8(out, 4);
        break;
      case wire::decimaln:
        // decimal and numeric differ only in the type byte; the length byte comes from the
        // precision as decimal_length gives it.
        put_u8(out, c.type == sql_type::decimal ? 0x6A : 0x6C);
        put_u8(out, decimal_length(c.precision));
        put_u8(out, c.precision);
        put_u8(out, c.scale);
        break;
      case wire::date: put_u8(out, 0x28); break;
      case wire::time:
        put_u8(out, 0x29);
        put_u8(out, c.scale);
        break;
      case wire::datetime2:
        put_u8(out, 0x2A);
        put_u8(out, c.scale);
        break;
      case wire::datetimeoffset:
        put_u8(out, 0x2B);
        put_u8(out, c.scale);
        break;
      // These character counts fit the longest text format_date_time produces: "2020-02-29" is 10,
      // a time with 7 digits is 16, datetime2 is 10+1+16 = 27, and datetimeoffset adds " +05:30"
      // for 34. The declared length is twice the count, in bytes.
      case wire::date_as_text: {
        // Before TDS 7.3 the server sends the newer date and time types as nvarchar text.
        int chars = c.type == sql_type::date        ? 10
                    : c.type == sql_type::time      ? 16
                    : c.type == sql_type::datetime2 ? 27
                                                    : 34;
        put_u8(out, 0xE7);
        put_u16(out, static_cast<uint16_t>(2 * chars));
        out.append(collation_bytes, 5);
        break;
      }
      case wire::bigchar:
      case wire::bigvarchar:
        put_u8(out, w.kind == wire::bigchar ? 0xAF : 0xA7);
        // For char types, CP1252 has one byte per character, so the declared length in characters
        // is also the length in bytes.
        put_u16(out, static_cast<uint16_t>(c.length));
        out.append(collation_bytes, 5);
        break;
      case wire::nchar:
      case wire::nvarchar:
        put_u8(out, w.kind == wire::nchar ? 0xEF : 0xE7);
        // N-types declare bytes, two per character, so nchar(10) declares 20.
        put_u16(out, static_cast<uint16_t>(2 * c.length));
        out.append(collation_bytes, 5);
        break;
      case wire::bigbinary:
      case wire::bigvarbinary:
        put_u8(out, w.kind == wire::bigbinary ? 0xAD : 0xA5);
        put_u16(out, static_cast<uint16_t>(c.length));
        break;
      case wire::plp_char:
        put_u8(out, 0xA7);
        // A maximum length of 0xFFFF marks the column as a PLP stream.
        put_u16(out, 0xFFFF);
        out.append(collation_bytes, 5);
        break;
      case wire::plp_nchar:
        put_u8(out, 0xE7);
        put_u16(out, 0xFFFF);
        out.append(collation_bytes, 5);
        break;
      case wire::plp_binary:
        put_u8(out, 0xA5);
        put_u16(out, 0xFFFF);
        break;
      case wire::plp_xml:
        put_u8(out, 0xF1);
        put_u8(out, 0);
        break;  // no schema collection
      case wire::text:
        put_u8(out, 0x23);
        // text and image declare 0x7FFFFFFF bytes, and ntext declares the even 0x7FFFFFFE.
        put_u32(out, 0x7FFFFFFF);
        out.append(collation_bytes, 5);
        table_name = true;
        break;
      case wire::ntext:
        put_u8(out, 0x63);
        put_u32(out, 0x7FFFFFFE);
        out.append(collation_bytes, 5);
        table_name = true;
        break;
      case wire::image:
        put_u8(out, 0x22);
        put_u32(out, 0x7FFFFFFF);
        table_name = true;
        break;
      case wire::guid:
        put_u8(out, 0x24);
        put_u8(out, 16);
        break;
      case wire::variant:
        put_u8(out, 0x62);
        put_u32(out, 8016);
        break;
    }
    // text, ntext and image carry a table name. From TDS 7.2 it is a part count of 2 with owner
    // and table given separately; before that it is one "owner.table" string. Empty names default
    // to dbo and result.
    if (table_name) {
      if (version_ >= tds72) {
        put_u8(out, 2);
        put_us_varchar(out, owner_.empty() ? "dbo" : owner_);
        put_us_varchar(out, table_.empty() ? "result" : table_);
      } else {
        put_us_varchar(out, (owner_.empty() ? "dbo" : owner_) + "." + (table_.empty() ? "result" : table_));
      }
    }
    put_b_varchar(out, c.name);
  }
}

void result_layout::write_row(std::string& out, const std::vector<cell>& row) const {
  put_u8(out, 0xD1);
  // `row` needs at least one cell per column, in the order the layout was built from.
  for (size_t k = 0; k < wires_.size(); ++k) write_value(out, wires_[k], row[k]);
}

void result_layout::write_value(std::string& out, const column_wire& cw, const cell& v) const {
  const column_def& c = *cw.col;
  // The fixed forms have no length prefix and no NULL marker, so they write the stored members
  // without looking at `v.null`.
  switch (cw.kind) {
    case wire::fixed_bit:
    case wire::fixed_int1: put_u8(out, static_cast<uint8_t>(v.i)); return;
    case wire::fixed_int2: put_u16(out, static_cast<uint16_t>(v.i)); return;
    case wire::fixed_int4: put_u32(out, static_cast<uint32_t>(v.i)); return;
    case wire::fixed_int8: put_u64(out, static_cast<uint64_t>(v.i)); return;
    case wire::fixed_real: {
      float f = static_cast<float>(v.f);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put_u32(out, bits);
      return;
    }
    case wire::fixed_float: {
      uint64_t bits;
      std::memcpy(&bits, &v.f, 8);
      put_u64(out, bits);
      return;
    }
    case wire::fixed_money: put_money8(out, v.i); return;
    case wire::fixed_smallmoney: put_u32(out, static_cast<uint32_t>(v.i)); return;
    case wire::fixed_datetime:
      // Days relative to 1900-01-01, then the time part as stored (1/300-second ticks for
      // datetime, minutes for smalldatetime).
      put_u32(out, static_cast<uint32_t>(v.i - days_1900()));
      put_u32(out, static_cast<uint32_t>(v.t));
      return;
    case wire::fixed_smalldatetime:
      put_u16(out, static_cast<uint16_t>(v.i - days_1900()));
      put_u16(out, static_cast<uint16_t>(v.t));
      return;
    default: break;
  }
  // NULL is 0xFFFF for the types with a 16-bit length, all ones in 8 bytes for PLP streams, a zero
  // total length for sql_variant, and a zero length byte for every other kind, including text,
  // ntext and image.
  if (v.null) {
    switch (cw.kind) {
      case wire::date_as_text:
      case wire::bigchar:
      case wire::bigvarchar:
      case wire::nchar:
      case wire::nvarchar:
      case wire::bigbinary:
      case wire::bigvarbinary: put_u16(out, 0xFFFF); return;
      case wire::plp_char:
      case wire::plp_nchar:
      case wire::plp_binary:
      case wire::plp_xml: put_u64(out, ~0ULL); return;
      case wire::variant: put_u32(out, 0); return;
      default: put_u8(out, 0); return;
    }
  }
  switch (cw.kind) {
    case wire::intn:
      // The length byte, then that many little-endian bytes. For example, smallint -2 gives 02 FE
      // FF.
      put_u8(out, cw.len);
      put_bytes_le(out, static_cast<uint64_t>(v.i), cw.len);
      return;
    case wire::bitn:
      put_u8(out, 1);
      put_u8(out, static_cast<uint8_t>(v.i));
      return;
    case wire::fltn4: {
      put_u8(out, 4);
      float f = static_cast<float>(v.f);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put_u32(out, bits);
      return;
    }
    case wire::fltn8: {
      put_u8(out, 8);
      uint64_t bits;
      std::memcpy(&bits, &v.f, 8);
      put_u64(out, bits);
      return;
    }
    case wire::moneyn8:
      put_u8(out, 8);
      put_money8(out, v.i);
      return;
    case wire::moneyn4:
      put_u8(out, 4);
      put_u32(out, static_cast<uint32_t>(v.i));
      return;
    case wire::datetimn8:
      put_u8(out, 8);
      put_u32(out, static_cast<uint32_t>(v.i - days_1900()));
      put_u32(out, static_cast<uint32_t>(v.t));
      return;
    case wire::datetimn4:
      put_u8(out, 4);
      put_u16(out, static_cast<uint16_t>(v.i - days_1900()));
      put_u16(out, static_cast<uint16_t>(v.t));
      return;
    case wire::decimaln: put_decimal(out, v.n, c.precision); return;
    case wire::date:
      put_u8(out, 3);
      // Three bytes of days since 0001-01-01, taken from `i` unchanged.
      put_bytes_le(out, static_cast<uint64_t>(v.i), 3);
      return;
    case wire::time:
      // The byte count follows the scale: time(7) takes 5 bytes.
      put_u8(out, time_length(c.scale));
      put_bytes_le(out, static_cast<uint64_t>(v.t), time_length(c.scale));
      return;
    case wire::datetime2:
    case wire::datetimeoffset: {
      uint8_t tl = time_length(c.scale);
      // The time part comes before the date part. The length byte is 8 for datetime2(7) and 10 for
      // datetimeoffset(7), whose extra two bytes are the offset in minutes.
      put_u8(out, tl + 3 + (cw.kind == wire::datetimeoffset ? 2 : 0));
      put_bytes_le(out, static_cast<uint64_t>(v.t), tl);
      put_bytes_le(out, static_cast<uint64_t>(v.i), 3);
      if (cw.kind == wire::datetimeoffset) put_u16(out, static_cast<uint16_t>(v.offset));
      return;
    }
    case wire::date_as_text: {
      // The text format_date_time gives, sent as UTF-16 with its byte count as the length.
      std::string u = utf8_to_utf16le(format_date_time(c.type, c.scale, v));
      put_u16(out, static_cast<uint16_t>(u.size()));
      out += u;
      return;
    }
    case wire::bigchar:
    case wire::bigvarchar:
    case wire::nchar:
    case wire::nvarchar:
    case wire::bigbinary:
    case wire::bigvarbinary:
      // The stored bytes are already in wire form (CP1252, UTF-16LE or raw), so the length is
      // their byte count.
      put_u16(out, static_cast<uint16_t>(v.s.size()));
      out += v.s;
      return;
    case wire::plp_char:
    case wire::plp_nchar:
    case wire::plp_binary:
    case wire::plp_xml: put_plp(out, v.s); return;
    case wire::text:
    case wire::ntext:
    case wire::image:
      // A 16-byte text pointer, an 8-byte text timestamp, then the data behind a 4-byte byte
      // count.
      put_u8(out, 16);
      out.append(text_pointer, 16);
      put_u64(out, 0x0000000000000001ULL);  // text timestamp
      put_u32(out, static_cast<uint32_t>(v.s.size()));
      out += v.s;
      return;
    case wire::guid:
      put_u8(out, 16);
      put_guid(out, v.s);
      return;
    case wire::variant: {
      // TotalLength, then BaseType, PropBytes, the properties and the value: fixed-length types
      // have no properties, decimal its precision and scale, the time types their scale, binary
      // its declared length, char types their collation and declared length. A variable-length
      // value carries no length of its own: it runs to the end of TotalLength.
      std::string body;
      auto props = [&](uint8_t base_type, uint8_t count) {
        put_u8(body, base_type);
        put_u8(body, count);
      };
      sql_type base = v.vtype;
      // Before TDS 7.3 a date or time base value goes as an nvarchar base holding its text.
      if (is_date_type(base) && version_ < tds73) base = sql_type::nvarchar;  // as for columns of these types
      switch (base) {
        case sql_type::tinyint:
          props(0x30, 0);
          put_u8(body, static_cast<uint8_t>(v.i));
          break;
        case sql_type::bit:
          props(0x32, 0);
          put_u8(body, static_cast<uint8_t>(v.i));
          break;
        case sql_type::smallint:
          props(0x34, 0);
          put_u16(body, static_cast<uint16_t>(v.i));
          break;
        case sql_type::int_:
          props(0x38, 0);
          put_u32(body, static_cast<uint32_t>(v.i));
          break;
        case sql_type::bigint:
          props(0x7F, 0);
          put_u64(body, static_cast<uint64_t>(v.i));
          break;
        case sql_type::real: {
          props(0x3B, 0);
          float f = static_cast<float>(v.f);
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          put_u32(body, bits);
          break;
        }
        case sql_type::float_: {
          props(0x3E, 0);
          uint64_t bits;
          std::memcpy(&bits, &v.f, 8);
          put_u64(body, bits);
          break;
        }
        case sql_type::money:
          props(0x3C, 0);
          put_money8(body, v.i);
          break;
        case sql_type::smallmoney:
          props(0x7A, 0);
          put_u32(body, static_cast<uint32_t>(v.i));
          break;
        case sql_type::datetime:
          props(0x3D, 0);
          put_u32(body, static_cast<uint32_t>(v.i - days_1900()));
          put_u32(body, static_cast<uint32_t>(v.t));
          break;
        case sql_type::smalldatetime:
          props(0x3A, 0);
          put_u16(body, static_cast<uint16_t>(v.i - days_1900()));
          put_u16(body, static_cast<uint16_t>(v.t));
          break;
        case sql_type::uniqueidentifier:
          props(0x24, 0);
          put_guid(body, v.s);
          break;
        case sql_type::decimal:
        case sql_type::numeric: {
          // The type byte is chosen from `vtype`, with 2 property bytes holding the precision and
          // scale.
          props(v.vtype == sql_type::decimal ? 0x6A : 0x6C, 2);
          put_u8(body, v.vprec);
          put_u8(body, v.vscale);
          std::string dec;
          put_decimal(dec, v.n, v.vprec);
          // put_decimal starts with a length byte that a variant must leave out; for precision 10
          // this keeps the sign and 8 magnitude bytes.
          body.append(dec, 1, std::string::npos);  // sign and magnitude, without the length byte
          break;
        }
        case sql_type::date:
          props(0x28, 0);
          put_bytes_le(body, static_cast<uint64_t>(v.i), 3);
          break;
        case sql_type::time:
          props(0x29, 1);
          put_u8(body, v.vscale);
          put_bytes_le(body, static_cast<uint64_t>(v.t), time_length(v.vscale));
          break;
        case sql_type::datetime2:
        case sql_type::datetimeoffset:
          props(v.vtype == sql_type::datetime2 ? 0x2A : 0x2B, 1);
          put_u8(body, v.vscale);
          put_bytes_le(body, static_cast<uint64_t>(v.t), time_length(v.vscale));
          put_bytes_le(body, static_cast<uint64_t>(v.i), 3);
          if (v.vtype == sql_type::datetimeoffset) put_u16(body, static_cast<uint16_t>(v.offset));
          break;
        case sql_type::char_:
        case sql_type::varchar:
        case sql_type::nchar:
        case sql_type::nvarchar: {
          // Base type bytes for char, varchar, nchar and nvarchar, in that order. The 7 property
          // bytes are the 5 collation bytes plus a 2-byte declared length.
          static const uint8_t bytes[] = {0xAF, 0xA7, 0xEF, 0xE7};
          props(bytes[base == sql_type::char_     ? 0
                      : base == sql_type::varchar ? 1
                      : base == sql_type::nchar   ? 2
                                                  : 3],
                7);
          body.append(collation_bytes, 5);
          // `base` differs from `vtype` only for a date or time value that was switched to
          // nvarchar. Its text is sent, and the declared length is that text's byte count.
          if (base != v.vtype) {
            std::string text = utf8_to_utf16le(format_date_time(v.vtype, v.vscale, v));
            put_u16(body, static_cast<uint16_t>(text.size()));
            body += text;
            break;
          }
          // Otherwise the declared length comes from `vlength`, followed by the stored bytes.
          put_u16(body, v.vlength);
          body += v.s;
          break;
        }
        case sql_type::binary:
        case sql_type::varbinary:
          // Binary bases have 2 property bytes, the declared length from `vlength`.
          props(v.vtype == sql_type::binary ? 0xAD : 0xA5, 2);
          put_u16(body, v.vlength);
          body += v.s;
          break;
        default:  // the script reader refuses other base types
          props(0x38, 0);
          put_u32(body, 0);
          break;
      }
      // The total length counts the base type byte, the property count, the properties and the
      // value.
      put_u32(out, static_cast<uint32_t>(body.size()));
      out += body;
      return;
    }
    default: return;
  }
}

}  // namespace standin
