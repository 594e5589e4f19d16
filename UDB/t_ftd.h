// t_ftd: the description of one column of the universal table model.
#pragma once

#include <cstdint>
#include <string>

#include "ole_types.h"
#include "ole_variant.h"

//! The "integer" class: VT_BOOL, VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8.
bool is_integer_type(uint16_t vartype);
//! The "numeric" class: the integer class plus VT_R4, VT_R8, VT_DECIMAL, VT_CY.
bool is_numeric_type(uint16_t vartype);
//! The binary column types: VT_BLOB, VT_BLOB_OBJECT and the byte array VT_BYTE_ARRAY.
bool is_binary_type(uint16_t vartype);

//! What a column's default is when it is not a plain value (`def_value`).
enum class t_def_kind : uint8_t {
    value,         //!< `def_value`; VT_EMPTY: the column has no default
    null,          //!< DEFAULT NULL, written out
    current_time,  //!< the current local date and time (getdate(), CURRENT_TIMESTAMP, sysdatetime())
    utc_time,      //!< the current UTC date and time (getutcdate(), sysutcdatetime())
    new_guid,      //!< a new unique identifier (newid(), newsequentialid())
    expression,    //!< any other expression: `def_text`
};

//! One column. A plain value: copies are independent (the default value is copied deeply).
struct t_ftd {
    //! VT_BSTR: length in characters; binary: length in bytes; 0 means unlimited (long column).
    //! Other types carry whatever the reader stored; only VT_BSTR sizes take part in comparisons.
    uint32_t size = 0;
    std::string name;             //!< column name in the database the schema describes
    uint16_t vartype = VT_EMPTY;  //!< variant type code of the column's values
    bool b_auto = false;          //!< auto-increment (identity) column
    bool b_not_null = false;      //!< the column refuses NULL
    ole_variant def_value;        //!< default value; VT_EMPTY when the column has none
    //! VT_DECIMAL: precision << 8 | scale; VT_DATE: the date kind (0 unknown, 1 date and time,
    //! 2 date only, 3 time only); other types: 0 or a flag of the source reader.
    uint32_t reserved = 0;

    //! What the source knows of the column beyond the fields above, for a target that keeps every
    //! type exactly. Empty and 0 when unknown (columns read back from a target, tests).
    //! The source's own type name, lower case: "datetime2", "nvarchar", "smallmoney", "binary".
    std::string native_type;
    //! The declared length in characters or bytes (binary(16): 16; 0 for (max) and long types),
    //! also where `size` leaves it out; for decimal and numeric the declared precision.
    uint32_t native_length = 0;
    //! Digits of the fraction of a second the column holds: 0-7 for time, datetime2 and
    //! datetimeoffset, 3 for datetime, 0 for smalldatetime and date.
    uint8_t time_digits = 0;
    //! The default when it is not a value; `def_text` holds the source's expression as written
    //! (for reports).
    t_def_kind def_kind = t_def_kind::value;
    std::string def_text;
    //! The source's collation of a text column ("SQL_Latin1_General_CP1_CI_AS",
    //! "Latin1_General_100_CS_AS", "Latin1_General_BIN2"); empty when unknown or not text.
    std::string collation;
    //! A computed column: its expression as the source stores it ("([qty]*[price])"); empty for a
    //! column that stores what is written to it. `computed_persisted`: the source stores the
    //! computed values (PERSISTED).
    std::string computed;
    bool computed_persisted = false;
    //! The column's description (the source's MS_Description); empty when it has none.
    std::string comment;

    //! Note the argument order: `b_not_null` before `b_auto`. The default value is copied.
    t_ftd(uint32_t size, std::string name, uint16_t vartype, bool b_not_null, bool b_auto,
          const ole_variant& def_value = ole_variant(), uint32_t reserved = 0);
    t_ftd(const t_ftd& other);
    t_ftd& operator=(const t_ftd& other) = default;

    //! Same storage type: VT_DECIMAL and VT_CY are equal to each other; otherwise the vartypes
    //! must match, and for VT_BSTR also the sizes. Flags, default and `reserved` are ignored.
    bool operator==(const t_ftd& other) const;
    //! Whether every value of this (source) column can be stored in `destination`. The rules,
    //! tried in order (the first that applies answers true; none answers false):
    //!  1. *this == destination;
    //!  2. when destination.size is 0 (unlimited), or both sizes are limited and the destination
    //!     is larger: BSTR->BSTR, BSTR->binary, binary->BSTR;
    //!  3. numeric -> VT_R8;  4. numeric other than VT_R8 -> VT_R4;
    //!  5. R4<->CY, R4<->DECIMAL;  6. BOOL -> I1, I2;  7. I1, UI1 -> I2;
    //!  8. I1, UI1, I2, UI2 -> I4;  9. integer other than UI8 -> I8;  10. integer -> UI8;
    //!  11. DATE -> BSTR of size exactly 19;  12. BSTR of size exactly 19 -> DATE.
    bool conform_to(const t_ftd& destination) const;
};
