// Shared helper of the model tests: asserting an internal error at a given location.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tk_exception.h"

//! Runs `action` and expects tk_mail_assertion naming `module` and `line`.
template <class Action>
void expect_internal_error(Action action, const char* module, int line) {
    try {
        action();
        ADD_FAILURE() << "no internal error for " << module << " " << line;
    } catch (const tk_mail_assertion& error) {
        EXPECT_EQ(error.level, 2);
        EXPECT_EQ(error.message, "Internal error: \ncode=" + tk_mail_assertion::encode_location(module, line));
    }
}
