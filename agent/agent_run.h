// The agent's run: parse the command line, connect, check the destination, convert.
#pragma once

#include <string>

//! Runs the agent and returns its exit status: 0 success, 1 errors were reported, 255 an early end.
int agent_main(int argc, char** argv);

//! The fatal exit: the message goes to the trace log (level 3) and to standard error followed by a
//! line feed; the process ends with status 255.
[[noreturn]] void agent_fatal(const std::string& message);
