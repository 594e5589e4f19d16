/*
 * Sorts variant type codes into integer, numeric and binary groups, and decides for a column
 * description whether it matches another column and whether its values fit a destination column.
 * conform_to first asks operator==, then tries widening rules in a fixed order that depend only on
 * the two vartypes and sizes, where size 0 means unlimited. The three classifiers are used by
 * those rules. Every method only reads its objects, apart from the trace lines it writes.
 */
#include "t_ftd.h"

#include "tk_trace.h"

// VT_BOOL counts as an integer, so the integer widening rules and the numeric class treat a
// boolean like a small integer.
bool is_integer_type(uint16_t vartype) {
    switch (vartype) {
        case VT_BOOL:
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8: return true;
        default: return false;
    }
}

// Adds the two floating types and both fixed-point types, DECIMAL and CY, to the integer group.
bool is_numeric_type(uint16_t vartype) {
    return is_integer_type(vartype) || vartype == VT_R4 || vartype == VT_R8 || vartype == VT_DECIMAL ||
           vartype == VT_CY;
}

bool is_binary_type(uint16_t vartype) {
    return vartype == VT_BLOB || vartype == VT_BLOB_OBJECT || vartype == VT_BYTE_ARRAY;
}

t_ftd::t_ftd(uint32_t size, std::string name, uint16_t vartype, bool b_not_null, bool b_auto,
             const ole_variant& def_value, uint32_t reserved)
    : size(size),
      name(std::move(name)),
      vartype(vartype),
      b_auto(b_auto),
      b_not_null(b_not_null),
      def_value(def_value),
      reserved(reserved) {
    // Reads this->name because the parameter was moved from in the initializer list; the other
    // values traced are the untouched parameters.
    trace(1, "Got field '%s', vartype=%d, size=%d, b_not_null=%d", this->name.c_str(), vartype, size, b_not_null);
}

t_ftd::t_ftd(const t_ftd& other) = default;

bool t_ftd::operator==(const t_ftd& other) const {
    trace(1, "t_ftd::operator ==");
    // DECIMAL and CY match in either direction before the vartype test, whatever their sizes.
    if ((vartype == VT_DECIMAL && other.vartype == VT_CY) || (vartype == VT_CY && other.vartype == VT_DECIMAL))
        return true;
    if (vartype != other.vartype) return false;
    // Only strings compare sizes: two VT_BSTR columns of sizes 50 and 100 differ, while two VT_I4
    // columns of sizes 4 and 8 are equal.
    if (vartype == VT_BSTR && size != other.size) return false;
    return true;
}

bool t_ftd::conform_to(const t_ftd& destination) const {
    trace(1, "t_ftd::conform_to");
    const uint16_t source_vt = vartype;
    const uint16_t dest_vt = destination.vartype;
    if (*this == destination) return true;  // rule 1
    // Size 0 is unlimited: an unlimited source widens only into an unlimited destination.
    if (destination.size == 0 || (size != 0 && destination.size > size)) {  // rule 2
        // Example: BSTR size 50 into BSTR size 100 passes since 100 > 50, and into size 0 passes
        // too; an unlimited source (size 0) into size 100 fails here because size != 0 is false.
        if (source_vt == VT_BSTR && dest_vt == VT_BSTR) return true;
        if (source_vt == VT_BSTR && is_binary_type(dest_vt)) return true;
        if (is_binary_type(source_vt) && dest_vt == VT_BSTR) return true;
    }
    // A source of unlimited size whose declared length is known (varbinary(n)) fits a destination
    // at least that long.
    if (size == 0 && native_length != 0 && destination.size >= native_length) {
        // Example: a source with size 0 and native_length 16 fits a destination of size 16 or
        // more; unlike the block above, binary into binary is accepted here too.
        if (source_vt == VT_BSTR && dest_vt == VT_BSTR) return true;
        if (source_vt == VT_BSTR && is_binary_type(dest_vt)) return true;
        if (is_binary_type(source_vt) && dest_vt == VT_BSTR) return true;
        if (is_binary_type(source_vt) && is_binary_type(dest_vt)) return true;
    }
    // Only the type classes are checked, so any numeric type, I8 and DECIMAL included, is accepted
    // into R8.
    if (is_numeric_type(source_vt) && dest_vt == VT_R8) return true;                        // rule 3
    // R8 is the one numeric type kept out, so a double never goes into a float; BOOL and every
    // other numeric type may.
    if (is_numeric_type(source_vt) && source_vt != VT_R8 && dest_vt == VT_R4) return true;  // rule 4
    // CY and DECIMAL into R4 already pass the rule above; the new cases here are R4 into CY or
    // DECIMAL.
    if ((source_vt == VT_R4 && (dest_vt == VT_CY || dest_vt == VT_DECIMAL)) ||
        ((source_vt == VT_CY || source_vt == VT_DECIMAL) && dest_vt == VT_R4))
        return true;                                                                   // rule 5
    if (source_vt == VT_BOOL && (dest_vt == VT_I1 || dest_vt == VT_I2)) return true;   // rule 6
    // Signed destinations only accept smaller types: UI2 goes into I4 but not into I2, and UI4 is
    // not accepted into I4.
    if ((source_vt == VT_I1 || source_vt == VT_UI1) && dest_vt == VT_I2) return true;  // rule 7
    if ((source_vt == VT_I1 || source_vt == VT_UI1 || source_vt == VT_I2 || source_vt == VT_UI2) && dest_vt == VT_I4)
        return true;                                                                         // rule 8
    // Every integer type except UI8 is accepted into I8, UI4 and BOOL included.
    if (is_integer_type(source_vt) && source_vt != VT_UI8 && dest_vt == VT_I8) return true;  // rule 9
    // Only the class is checked, so signed integers are accepted into UI8 as well.
    if (is_integer_type(source_vt) && dest_vt == VT_UI8) return true;                        // rule 10
    // The destination size must be exactly 19: a string destination of size 20 or 0 answers false
    // for a DATE source.
    if (source_vt == VT_DATE && dest_vt == VT_BSTR && destination.size == 19) return true;   // rule 11
    // Here the source size is tested instead, so a BSTR of size 19 may go into a DATE column of
    // any size.
    if (source_vt == VT_BSTR && size == 19 && dest_vt == VT_DATE) return true;               // rule 12
    // Reached, for example, by I4 into I2 or BSTR into I4.
    return false;
}
