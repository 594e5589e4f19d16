// Options of a MySQL dump file, as the conversion settings hold them.
#pragma once

#include <cstdint>
#include <string>

struct dmp_options {
    //! 0: lines end with "\r\n"; any other value: "\n" (the default on this platform, where a
    //! file of CR LF lines is foreign to every tool that reads it).
    int32_t dmp_line_br = 1;
    bool dmp_new_ver = true;  //!< write for MySQL 3.23.6 or higher (acts through the engine's version)
    bool dmp_loc_wri = true;  //!< LOCK TABLES ... WRITE around each table's INSERT statements
    bool dmp_ins_com = true;  //!< write the header and the per-table comment blocks
    bool dmp_ins_db = false;  //!< write DROP DATABASE, CREATE DATABASE and USE
    bool dmp_ins_tab = true;  //!< write DROP TABLE and CREATE TABLE for each table
    std::string dump_banner;  //!< program title written in the header; set when a dump starts
    //! Several rows per INSERT in a dump for a current server (not stored; the agent's
    //! --skip-extended-insert turns it off).
    bool extended_insert = true;

    const char* line_break() const { return dmp_line_br == 0 ? "\r\n" : "\n"; }
};
