// The server's side of NTLM for Windows logins: the CHALLENGE answering a client's NEGOTIATE
// (carried in LOGIN7's SSPI field), and the check of the client's AUTHENTICATE (a TDS packet of
// type 0x11) against a password. NTLMv2, NTLM2 session and NTLMv1 responses are checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

//! One NTLM exchange. Threads: one connection, one thread.
class ntlm_exchange {
 public:
  //! True when `token` is an NTLM NEGOTIATE message.
  static bool is_negotiate(std::string_view token);

  //! The CHALLENGE message: a fresh random server challenge, the target's names and time.
  std::string challenge();

  //! Reads an AUTHENTICATE message. Returns false when it is malformed.
  bool read_authenticate(std::string_view message);

  //! The account the AUTHENTICATE names, in UTF-8 (valid after read_authenticate).
  const std::string& domain() const { return domain_; }
  const std::string& user() const { return user_; }

  //! Whether the client's response proves it knows `password`. Throws std::runtime_error when
  //! the crypto library lacks MD4 or DES (OpenSSL 3's legacy provider).
  bool verify(const std::string& password) const;

 private:
  std::array<uint8_t, 8> server_challenge_{};
  std::string domain_, user_;
  std::string lm_response_, nt_response_;
};

}  // namespace standin
