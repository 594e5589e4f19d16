/*
 * Helpers shared by the pages: access to the converter singleton, mapping of error codes to user
 * text, and case-insensitive lookups in list widgets.
 */
#include "wizard_env.h"

#include "tk_error_converter.h"
#include "tk_util.h"
#include "vexo_convertor.h"

vexo_convertor& wiz_converter() { return vexo_convertor::instance(); }

std::string wiz_mysql_text(const tk_exception& error, bool both) {
    // The table is built once, on the first call. An empty result from convert means the table has
    // no entry for the code.
    static const tk_error_converter mysql_map(tk_mysql_messages());
    static const tk_error_converter oledb_map(tk_oledb_messages());
    std::string text = mysql_map.convert(error.code);
    if (text.empty() && both) text = oledb_map.convert(error.code);
    return text.empty() ? error.message : text;
}

std::string wiz_oledb_text(const tk_exception& error) {
    static const tk_error_converter oledb_map(tk_oledb_messages());
    std::string text = oledb_map.convert(error.code);
    return text.empty() ? error.message : text;
}

int wiz_insert_sorted(QListWidget* list, const QString& name) {
    std::string key = name.toStdString();
    int row = 0;
    while (row < list->count() && tk_icompare(list->item(row)->text().toStdString(), key) <= 0) ++row;
    list->insertItem(row, name);
    return row;
}

int wiz_find_prefix(const QListWidget* list, const QString& prefix) {
    std::string key = prefix.toStdString();
    for (int row = 0; row < list->count(); ++row)
        if (tk_istarts_with(list->item(row)->text().toStdString(), key)) return row;
    return -1;
}
