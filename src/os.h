#pragma once

// The program's whole contact with the operating system: the command line,
// reading a file (the system part of `File`: its open, fetch and close), and
// standard output. Each system has its own implementation file beside this
// one.

#include "error.h"
#include "file.h"

#include <optional>
#include <string>
#include <string_view>

/// Prepares the process and returns its first command-line argument as UTF-8
/// (on Windows WTF-8, which keeps every name exactly), or nothing when there
/// is none. The other arguments are never copied, so however many there are,
/// they cost no memory. After it, a write to standard output that cannot be
/// delivered (a closed pipe, a file over the size limit) fails quietly instead
/// of ending the process. Called once, at the top of `main`.
std::optional<std::string> startUp(int argc, char **argv);

/// Writes `text` and a line feed to standard output in one write request.
/// When standard output cannot take the line yet (a full non-blocking pipe)
/// it waits until it can, so the line arrives whole; any other failure to
/// write is ignored.
void printLine(std::string_view text);
