// The agent's run: parse the command line, connect, check the destination, convert.
#pragma once

#include <string>

class vexo_convertor;

//! Runs the agent and returns its exit status: 0 when the conversion ran and reported no error,
//! 1 when it ran to its end but reported errors (a record, a table or a foreign key not
//! converted, a listed table missing), 255 for every run that ends early.
int agent_main(int argc, char** argv);

//! The fatal exit: the message goes to the trace log (level 3) and to standard error followed by a
//! line feed (control characters but line feeds and tabs escaped); the process ends with the
//! status (255: the run ended early; agent_usage_status: the command line was refused).
[[noreturn]] void agent_fatal(const std::string& message, int status = 255);

//! Checks the files the run will write before anything is connected: the dump (--dest with
//! --dump), the report (--report), the rejects file (--rejects) and the trace file (`trace_path`,
//! from VXO_TRACE; may be null). Each must be creatable or writable in a folder that exists, and
//! no two may name the same file (devices such as /dev/null excepted). Throws agent_fatal_exit
//! naming the option and the path.
void check_output_paths(const vexo_convertor& converter, const char* trace_path);

//! Prepares the destination once both servers are reachable. Dump mode: the dump destination
//! check, then an existing file is deleted (a failure raises tk_exception_ex). Direct mode: an
//! existing database is dropped when the mode is 0 and kept otherwise.
void check_dest(const std::string& dest, vexo_convertor& converter);
