#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string utf8(const std::filesystem::path &path) {
  std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::string slurp(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// `arg` quoted so that the child's command-line parsing gives it back unchanged.
std::wstring quoted(const std::wstring &arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

HANDLE inheritable(const std::filesystem::path &path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::string describe(SystemFailure failure) {
  DWORD code = ERROR_SUCCESS;
  switch (failure) {
  case SystemFailure::notFound:
    code = ERROR_FILE_NOT_FOUND;
    break;
  case SystemFailure::emptyPath:
  case SystemFailure::notDirectory:
    code = ERROR_PATH_NOT_FOUND;
    break;
  case SystemFailure::isDirectory:
    code = ERROR_INVALID_FUNCTION;
    break;
  }
  wchar_t buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, 512, nullptr);
  while (length > 0 &&
         (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
    --length;
  return utf8(std::wstring(buffer, length));
}

const std::string &programPath() {
  static const std::string path = utf8(std::filesystem::absolute(FILELEN_PROGRAM));
  return path;
}

Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &dir, StdoutTo stdoutTo,
                   const std::vector<std::string> &stdinBursts, const ChildLimits &limits) {
  EXPECT_EQ(stdoutTo, StdoutTo::capture) << "only captured output is supported here";
  EXPECT_FALSE(limits.dataKiB || limits.addressSpaceKiB || limits.fileBlocks)
      << "no resource limits here";
  EXPECT_TRUE(stdinBursts.empty()) << "standard input is always empty here";
  const std::filesystem::path programPath = std::filesystem::u8path(program);
  const std::filesystem::path outPath = std::filesystem::temp_directory_path() / "filelen-out";
  const std::filesystem::path errPath = std::filesystem::temp_directory_path() / "filelen-err";

  std::wstring commandLine = quoted(programPath.wstring());
  for (const std::string &arg : args)
    commandLine += L" " + quoted(std::filesystem::u8path(arg).wstring());

  HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                nullptr, std::filesystem::u8path(dir).c_str(), &startup, &process);
  const DWORD startError = GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);

  Outcome outcome;
  EXPECT_TRUE(started) << "cannot start " << program << ": error " << startError;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    outcome.status = static_cast<int>(status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  outcome.out = slurp(outPath);
  outcome.err = slurp(errPath);
  return outcome;
}
