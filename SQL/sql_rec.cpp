/*
 * Turns rows fetched from a MySQL result into udb records. sql_effective_flags corrects a column's
 * binary flag from its character set, sql_field makes one cell's value from its type, length and
 * flags, and sql_record builds one sql_field per column, in column order.
 */
#include "sql_rec.h"

#include "sql_util.h"
#include "tk_exception.h"
#include "tk_trace.h"

unsigned int sql_effective_flags(const MYSQL_FIELD& field) {
    constexpr unsigned int charset_binary = 63;
    unsigned int flags = field.flags;
    // Only BLOB and TEXT types are touched; every other column keeps the server's flags unchanged.
    if (field.type >= sql_type_tiny_blob && field.type <= sql_type_blob) {
        if (field.charsetnr == charset_binary)
            flags |= sql_flag_binary;
        else if (field.charsetnr != 0)
            flags &= ~sql_flag_binary;
    }
    return flags;
}

sql_field::sql_field(const std::string& name, int mysql_type, unsigned long length, const char* data,
                     unsigned int flags)
    : udb_field(name, static_cast<int32_t>(length), get_variant(mysql_type, length, data, flags)) {
    trace(1, "sql_field::ctor(%s,%d,%d)", name.c_str(), mysql_type, static_cast<int>(length));
}

sql_record::sql_record(MYSQL_ROW row, const unsigned long* lengths, const MYSQL_FIELD* fields,
                       unsigned int field_count) {
    TK_MAIL_ASSERT(row && lengths && (fields || field_count == 0));
    this->fields.reserve(field_count);
    for (unsigned int column = 0; column < field_count; ++column) {
        const MYSQL_FIELD& field = fields[column];
        // The name is built from name_length and each cell from lengths[column], not read as C
        // strings, so a NUL byte inside a name or a value is kept.
        add_field(std::make_unique<sql_field>(std::string(field.name, field.name_length), field.type, lengths[column],
                                              row[column], sql_effective_flags(field)));
    }
}
