// What every page of the wizard works with: the engine operations and the error presenter.
#pragma once

#include <QListWidget>
#include <QString>
#include <string>

#include "tk_exception.h"
#include "wizard_engine.h"
#include "wizard_presenter.h"

class vexo_convertor;

//! Handed to each page at construction; both must outlive the pages.
struct wizard_env {
    wizard_engine& engine;
    wizard_presenter& presenter;
};

//! The converter of the process (tk_mail_assertion when there is none).
vexo_convertor& wiz_converter();

//! The user text of an error from the MySQL message table, then (with `both`) the source-side
//! table, or the error's own text.
std::string wiz_mysql_text(const tk_exception& error, bool both);
//! The user text of an error from the source-side message table, or its own text.
std::string wiz_oledb_text(const tk_exception& error);

//! Inserts a name into a list kept in alphabetical order ignoring case; returns its row.
int wiz_insert_sorted(QListWidget* list, const QString& name);
//! The first row whose text begins with `prefix` ignoring case, or -1.
int wiz_find_prefix(const QListWidget* list, const QString& prefix);
