// udb_validator: the mechanics shared by every identifier rule of the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "udb_names_map.h"

//! Length limit, forbidden characters, taken and generated names, and the making of a safe,
//! unique replacement name. The target's rules are subclasses: they fill the lists in their
//! constructors and may override the three operations (usually preparing the name and then
//! calling the base get_safe_name). The operations never add to the lists; the users append
//! every name they give out to `taken_names`, a replacement also to `generated_names`, and
//! (for columns) the pair to `names_map`.
//!
//! Lengths count characters (UTF-8 code points); names are never cut inside a character.
//! Names are compared with ASCII letters' case ignored and every other byte exactly.
//! Used by one thread at a time.
class udb_validator {
public:
    uint32_t max_len;                          //!< longest acceptable name; 0 means no limit
    t_names_map names_map;                     //!< source name -> replacement, filled by users
    std::vector<char> invalid_chars;           //!< ASCII characters a name may not contain
    std::vector<std::string> taken_names;      //!< reserved and already given-out names
    std::vector<std::string> generated_names;  //!< names a generated name must not repeat

    explicit udb_validator(uint32_t max_len);
    virtual ~udb_validator();

    //! False when longer than max_len (when not 0), equal to a taken name, or containing an
    //! invalid character; otherwise true.
    virtual bool is_acceptable(const std::string& name);
    //! True when equal to an entry of `generated_names`.
    virtual bool is_duplicated(const std::string& name);
    //! A name that is_acceptable and not is_duplicated (both virtual): the name (cut to
    //! max_len - 1 characters when longer than max_len) with invalid characters replaced by
    //! "_"; when that is refused, the stem (that name cut to max_len - 6 characters when it is
    //! longer than max_len - 5) followed by a five-digit counter "00000", "00001", ...
    //! So a result is at most max_len characters (max_len - 1 unless a counter was appended to
    //! a name of exactly max_len - 5 characters). After 100000 refused candidates:
    //! tk_mail_assertion ("udb_vali" 54).
    virtual std::string get_safe_name(const std::string& name);
};
