// End-to-end cases that need Windows: pipes named by path.

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

TEST(MainWin32Test, PipeFedInBurstsIsCountedToItsEnd) {
  const std::string name = "\\\\.\\pipe\\filelen-test-" + std::to_string(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  std::thread writer([&] {
    ConnectNamedPipe(pipe, nullptr);
    for (const char *burst : {"abc", "def", "ghij"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      DWORD written = 0;
      EXPECT_TRUE(
          WriteFile(pipe, burst, static_cast<DWORD>(std::strlen(burst)), &written, nullptr));
    }
    FlushFileBuffers(pipe);
    CloseHandle(pipe); // the reader sees a broken pipe: the end of the data
  });
  ScratchDir dir;
  Outcome outcome = runProgram(programPath(), {name}, dir.path().string());
  writer.join();
  EXPECT_EQ(outcome.out, "10\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

} // namespace
