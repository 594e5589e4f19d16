// Passwords kept off the command line: typed in unseen, or read from standard input.
#pragma once

#include <string>

//! Reads one password. When standard input is a terminal, "`what` password: " goes to standard
//! error and the password is typed without echo (the terminal's echo comes back even when the
//! agent is interrupted meanwhile); otherwise one line of standard input is read, nothing more,
//! so that two calls read two lines. The line feed, and a carriage return before it, are not
//! part of the password. Throws agent_fatal_exit when standard input ends before a line or a
//! line is longer than 4096 bytes.
std::string agent_read_password(const std::string& what);
