// Message maps: known error codes to texts written for the user.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

struct tk_error_entry {
    int32_t code;
    const char* text;
};

//! An ordered map from error code to user text. A code that is already present keeps its first text.
class tk_error_converter {
public:
    tk_error_converter() = default;
    explicit tk_error_converter(std::span<const tk_error_entry> table);

    void load_map(std::span<const tk_error_entry> table);
    //! The text for a code, or an empty text when the map has none.
    std::string convert(int32_t code) const;
    size_t size() const { return map_.size(); }

private:
    std::map<int32_t, std::string> map_;
};

//! The maker's support e-mail address, shown in several messages and used by the bug report.
extern const char* const tk_support_address;
//! The maker's web address, written in dump file headers.
extern const char* const tk_web_address;
//! The maker's company name and the product title ("Tessivo 3.3 ").
extern const char* const tk_company_name;
std::string tk_product_title();

//! The source-side message table (27 entries) and the MySQL table (11 entries), in load order.
std::span<const tk_error_entry> tk_oledb_messages();
std::span<const tk_error_entry> tk_mysql_messages();
