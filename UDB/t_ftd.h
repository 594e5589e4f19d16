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
