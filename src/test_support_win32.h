#pragma once

// Helpers for the Windows tests: raw command lines, named pipe servers and
// the console.
//
// The tests run on Windows and under Wine, which differs in ways they know:
// - Wine does not hold paths to 260 characters, and cannot create a file
//   whose name has an unpaired surrogate (the tests name a pipe so instead).
// - Wine words some errors differently from Windows ("File not found."): the
//   tests know both texts of each error they cause, and take the one of the
//   system they run on.
// - Wine does not act on a program's error mode (nor hand it on to a child),
//   nor on what an open asks of a pipe server: the wine_trace test reads
//   these requests from Wine's relay trace instead, and the tests that look
//   at their effects run on Windows only.
// - Wine counts no handles in GetProcessHandleCount: the tests of handles
//   left open count them in the system's list of handles there.
// - Wine gives a program a console only under a terminal, so the console
//   test runs a second time inside a pseudo-terminal made by script(1)
//   (skipped, with the reason, where none can be made).

#include "test_support.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

/// Where the child's standard output goes.
enum class StdoutTo {
  capture,    // a file whose contents come back in `Outcome::out`
  closed,     // no standard output at all
  brokenPipe, // a pipe whose reader is already gone
  // A non-blocking pipe, full when the child starts, drained once the child
  // has written to it or ended; what the child wrote comes back in
  // `Outcome::out`.
  fullNonBlockingPipe,
  pipe,          // a pipe read to its end, whose contents come back in `Outcome::out`
  nul,           // the NUL device
  invalidHandle, // INVALID_HANDLE_VALUE in place of a handle
  console,       // a console opened for writing only; the text on its screen comes
                 // back in `Outcome::out`, one line feed per row
  // A message-mode pipe, each of whose messages is one write of the child's;
  // what the child wrote comes back in `Outcome::out`, and its writes in
  // `runCountingWrites`'s list.
  messagePipe,
};

/// The environment block every child starts with, whatever the tests' own:
/// SystemRoot and windir (the Windows directory), PATH, the system's
/// directories, `instrumentationVariables()`, and Wine's debugging channels
/// (WINEDEBUG), which turn on its heap warnings.
const std::wstring &childEnvironment();

/// Runs `program` as `runProgram(program, args, dir)` does, with standard
/// output where `stdoutTo` says.
Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &dir, StdoutTo stdoutTo);

/// Runs `program` in `dir` with the command line `arguments` appended to the
/// program's quoted name exactly as given, so that the child's C runtime
/// splits it by its own rules. Standard output goes where `stdoutTo` says.
/// The child starts with the system's default error mode, or inherits
/// `errorMode` (SEM_ flags) when it is given.
Outcome runCommandLine(const std::string &program, const std::wstring &arguments,
                       const std::string &dir, StdoutTo stdoutTo = StdoutTo::capture,
                       std::optional<unsigned> errorMode = std::nullopt);

/// Runs `program` as `runProgram(program, args, dir)` does, with standard
/// output a message-mode pipe: the outcome, and in `writes` what each write
/// the child made to it held, in order.
Outcome runCountingWrites(const std::string &program, const std::vector<std::string> &args,
                          const std::string &dir, std::vector<std::string> &writes);

/// Runs `program` as `runProgram(program, args, dir, stdoutTo)` does, put in
/// `job` (a job object's HANDLE) before it runs.
Outcome runInJob(const std::string &program, const std::vector<std::string> &args,
                 const std::string &dir, StdoutTo stdoutTo, void *job);

/// True under Wine, whose ntdll has an entry point of its own.
bool underWine();

/// The words of the system the tests run on for error `code`, as the program
/// prints them: Windows's, or Wine's, which words some errors otherwise. Only
/// the errors the tests cause are known; any other fails the test.
std::string systemText(unsigned long code);

/// True when this process has a console whose screen it can read back, as
/// under a pseudo-terminal; `StdoutTo::console` needs one.
bool haveConsole();

/// How a pipe server ends its side of the pipe once it has written.
enum class PipeEnd {
  close,      // closes its handle: the reader sees a broken pipe
  disconnect, // flushes, disconnects the reader, then closes
};

/// A named pipe served by a thread: once a client connects, it writes each of
/// `writes` after a short pause (one message each, when `messages` is set),
/// then ends the pipe as `end` says. Its name ends in `suffix`.
class PipeServer {
public:
  PipeServer(bool messages, std::vector<std::string> writes, PipeEnd end,
             const std::wstring &suffix = L"");
  ~PipeServer();
  PipeServer(const PipeServer &) = delete;
  PipeServer &operator=(const PipeServer &) = delete;

  /// The pipe's path, for a client to open.
  const std::wstring &name() const { return name_; }

  /// Waits until the server is done, and returns true when every write was
  /// taken whole.
  bool finish();

  /// After `finish`: how far the server could act as its client, a
  /// SECURITY_IMPERSONATION_LEVEL, or -1 when it could not impersonate it at
  /// all. The client chooses this when it opens the pipe.
  int impersonationLevel() const { return impersonationLevel_; }

  /// After `finish`: the client process's error mode (SEM_ flags) while it
  /// had the pipe open, or -1 when it could not be learnt.
  long clientErrorMode() const { return clientErrorMode_; }

private:
  std::wstring name_;
  std::thread thread_;
  bool wroteAll_ = true;
  int impersonationLevel_ = -1;
  long clientErrorMode_ = -1;
};
