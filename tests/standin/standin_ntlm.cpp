#include "standin_ntlm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "standin_types.h"

namespace standin {

namespace {

const char signature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};

// CHALLENGE flags: Unicode, target requested, NTLM, always sign, a domain target, extended
// session security (FreeTDS then answers NTLM2 session responses when NTLMv2 is off), target
// information, version, 128- and 56-bit keys.
constexpr uint32_t challenge_flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000 | 0x00080000 |
                                     0x00800000 | 0x02000000 | 0x20000000 | 0x80000000;

const char* const nb_domain = "STANDIN";
const char* const nb_computer = "STANDIN-SQL";
const char* const dns_domain = "standin.test";
const char* const dns_computer = "sql.standin.test";

uint32_t le32(std::string_view p, size_t at) {
  return static_cast<uint8_t>(p[at]) | (static_cast<uint8_t>(p[at + 1]) << 8) |
         (static_cast<uint8_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(p[at + 3])) << 24);
}
uint16_t le16(std::string_view p, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) | (static_cast<uint8_t>(p[at + 1]) << 8));
}
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v));
  put16(out, static_cast<uint16_t>(v >> 16));
}

// MD4 and single DES live in OpenSSL 3's legacy provider; a library context of our own loads
// it beside the default provider, so the rest of the process keeps OpenSSL's defaults.
struct legacy_crypto {
  OSSL_LIB_CTX* ctx = nullptr;
  EVP_MD* md4 = nullptr;
  EVP_CIPHER* des = nullptr;
  legacy_crypto() {
    ctx = OSSL_LIB_CTX_new();
    if (ctx && OSSL_PROVIDER_load(ctx, "legacy") && OSSL_PROVIDER_load(ctx, "default")) {
      md4 = EVP_MD_fetch(ctx, "MD4", nullptr);
      des = EVP_CIPHER_fetch(ctx, "DES-ECB", nullptr);
    }
  }
};

const legacy_crypto& legacy() {
  static const legacy_crypto crypto;
  if (!crypto.md4 || !crypto.des) throw std::runtime_error("OpenSSL's legacy provider (MD4, DES) is not available");
  return crypto;
}

std::string md4(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, legacy().md4, nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string md5(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string hmac_md5(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// DES of one 8-byte block under a key of 7 bytes (56 bits spread over 8 bytes, parity unused).
std::string des_block(const unsigned char* key7, std::string_view block) {
  unsigned char key[8] = {
      key7[0],
      static_cast<unsigned char>((key7[0] << 7) | (key7[1] >> 1)),
      static_cast<unsigned char>((key7[1] << 6) | (key7[2] >> 2)),
      static_cast<unsigned char>((key7[2] << 5) | (key7[3] >> 3)),
      static_cast<unsigned char>((key7[3] << 4) | (key7[4] >> 4)),
      static_cast<unsigned char>((key7[4] << 3) | (key7[5] >> 5)),
      static_cast<unsigned char>((key7[5] << 2) | (key7[6] >> 6)),
      static_cast<unsigned char>(key7[6] << 1),
  };
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  unsigned char out[16];
  int len = 0;
  EVP_EncryptInit_ex2(c, legacy().des, key, nullptr, nullptr);
  EVP_CIPHER_CTX_set_padding(c, 0);
  EVP_EncryptUpdate(c, out, &len, reinterpret_cast<const unsigned char*>(block.data()), 8);
  EVP_CIPHER_CTX_free(c);
  return std::string(reinterpret_cast<char*>(out), 8);
}

// The 24-byte response of NTLMv1: the 16-byte hash, padded to 21, as three DES keys.
std::string desl(std::string hash16, std::string_view challenge8) {
  hash16.resize(21, '\0');
  const auto* k = reinterpret_cast<const unsigned char*>(hash16.data());
  return des_block(k, challenge8) + des_block(k + 7, challenge8) + des_block(k + 14, challenge8);
}

std::string upper_ascii(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return text;
}

// CRYPTO_memcmp: the comparison takes the same time wherever the first difference is.
bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool ntlm_exchange::is_negotiate(std::string_view token) {
  return token.size() >= 16 && std::memcmp(token.data(), signature, 8) == 0 && le32(token, 8) == 1;
}

std::string ntlm_exchange::challenge() {
  if (RAND_bytes(server_challenge_.data(), static_cast<int>(server_challenge_.size())) != 1)
    throw std::runtime_error("no random bytes for the NTLM challenge");
  std::string target = utf8_to_utf16le(nb_domain);
  std::string info;
  auto pair = [&](uint16_t id, const std::string& value) {
    put16(info, id);
    put16(info, static_cast<uint16_t>(value.size()));
    info += value;
  };
  pair(2, utf8_to_utf16le(nb_domain));
  pair(1, utf8_to_utf16le(nb_computer));
  pair(4, utf8_to_utf16le(dns_domain));
  pair(3, utf8_to_utf16le(dns_computer));
  // The time as a FILETIME: 100 ns units since 1601.
  uint64_t now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count()) *
                     10 +
                 116444736000000000ULL;
  std::string stamp;
  put32(stamp, static_cast<uint32_t>(now));
  put32(stamp, static_cast<uint32_t>(now >> 32));
  pair(7, stamp);
  pair(0, "");

  const uint32_t header = 56;  // through the version
  std::string out(signature, 8);
  put32(out, 2);
  put16(out, static_cast<uint16_t>(target.size()));
  put16(out, static_cast<uint16_t>(target.size()));
  put32(out, header);
  put32(out, challenge_flags);
  out.append(reinterpret_cast<const char*>(server_challenge_.data()), server_challenge_.size());
  out.append(8, '\0');  // reserved
  put16(out, static_cast<uint16_t>(info.size()));
  put16(out, static_cast<uint16_t>(info.size()));
  put32(out, header + static_cast<uint32_t>(target.size()));
  const char version[8] = {10, 0, 0x4F, 0x7C, 0, 0, 0, 15};  // 10.0.31823, NTLM revision 15
  out.append(version, 8);
  out += target;
  out += info;
  return out;
}

bool ntlm_exchange::read_authenticate(std::string_view m) {
  if (m.size() < 64 || std::memcmp(m.data(), signature, 8) != 0 || le32(m, 8) != 3) return false;
  auto field = [&](size_t at, std::string& out) {
    size_t len = le16(m, at), off = le32(m, at + 4);
    if (off > m.size() || len > m.size() - off) return false;
    out.assign(m.substr(off, len));
    return true;
  };
  std::string domain, user;
  if (!field(12, lm_response_) || !field(20, nt_response_) || !field(28, domain) || !field(36, user)) return false;
  domain_ = utf16le_to_utf8(domain);
  user_ = utf16le_to_utf8(user);
  return !user_.empty();
}

bool ntlm_exchange::verify(const std::string& password) const {
  const std::string_view challenge(reinterpret_cast<const char*>(server_challenge_.data()), 8);
  const std::string nt_hash = md4(utf8_to_utf16le(password));
  if (nt_response_.size() > 24) {
    // NTLMv2: HMAC-MD5 under HMAC-MD5(NT hash, UPPER(user) + domain) of the server challenge
    // and the client's blob; the first 16 bytes of the response are that proof.
    const std::string key = hmac_md5(nt_hash, utf8_to_utf16le(upper_ascii(user_)) + utf8_to_utf16le(domain_));
    const std::string_view blob = std::string_view(nt_response_).substr(16);
    return same(hmac_md5(key, std::string(challenge) + std::string(blob)).substr(0, 16),
                std::string_view(nt_response_).substr(0, 16));
  }
  if (nt_response_.size() != 24) return false;
  // NTLMv1 answers the server challenge; an NTLM2 session response answers the first 8 bytes of
  // MD5(server challenge + client nonce), the nonce sent as the LM response padded with zeros.
  if (same(desl(nt_hash, challenge), nt_response_)) return true;
  if (lm_response_.size() == 24 && lm_response_.find_first_not_of('\0', 8) == std::string::npos) {
    const std::string session = md5(std::string(challenge) + lm_response_.substr(0, 8)).substr(0, 8);
    return same(desl(nt_hash, session), nt_response_);
  }
  return false;
}

}  // namespace standin
