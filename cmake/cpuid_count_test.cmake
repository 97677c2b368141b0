# Finds the CPUID instructions that a run reaches, under qemu-x86_64 (QEMU),
# and fails unless the program PROGRAM reaches as many as the empty program
# EMPTY, linked the same way, on files that one read-ahead chunk holds (300
# bytes, and File::chunkSize, read from FILE_H), and more on a file of two
# chunks: the program asks the processor nothing at start-up nor for a short
# file, only once a file goes on past its first chunk, where it picks the
# form of its block loop. qemu translates each block of code before it first
# runs it and logs it (-d in_asm): the same blocks however busy the machine
# is. Where there is no qemu-x86_64, says so in GoogleTest's words for a
# skipped test, which the test's SKIP_REGULAR_EXPRESSION matches.
# Run as: cmake -DQEMU=... -DPROGRAM=... -DEMPTY=... -DFILE_H=... -DDIR=...
#         -P cpuid_count_test.cmake

cmake_policy(VERSION 3.25)

if(NOT QEMU)
  message("cpuid_count_test.cmake: Skipped\n"
          "qemu-x86_64 is not installed: nothing to show the CPUIDs that the program reaches\n"
          "[  SKIPPED ] cpuid_count")
  return()
endif()

# The CPUIDs that one run of `program` on `file` reaches, into `out`: the
# addresses of those in the blocks it translates, each once.
function(count_cpuids out program file)
  set(log ${DIR}/qemu.log)
  file(REMOVE ${log})
  execute_process(COMMAND ${QEMU} -cpu max -d in_asm -D ${log} ${program} ${file}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${QEMU} ${program} ${file}: status ${status}\n${err}")
  endif()
  file(STRINGS ${log} sites REGEX "^0x[0-9a-f]+: .* cpuid")
  list(TRANSFORM sites REPLACE ":.*" "")
  list(REMOVE_DUPLICATES sites)
  list(LENGTH sites count)
  file(REMOVE ${log})
  set(${out} ${count} PARENT_SCOPE)
endfunction()

file(READ ${FILE_H} header)
if(NOT header MATCHES "chunkSize = ([0-9 *]+);")
  message(FATAL_ERROR "${FILE_H}: no chunkSize = ...;")
endif()
math(EXPR chunkSize "${CMAKE_MATCH_1}")
file(MAKE_DIRECTORY ${DIR})
string(REPEAT "x" 300 text)
file(WRITE ${DIR}/f300 "${text}")
math(EXPR blocks "${chunkSize} / 128")
string(REPEAT "y" 128 block)
string(REPEAT "${block}" ${blocks} chunk)
file(WRITE ${DIR}/chunk "${chunk}")
file(WRITE ${DIR}/two-chunks "${chunk}${chunk}")

count_cpuids(empty ${EMPTY} ${DIR}/f300)
foreach(file f300 chunk)
  count_cpuids(own ${PROGRAM} ${DIR}/${file})
  if(NOT own EQUAL empty)
    message(FATAL_ERROR "${PROGRAM} reaches ${own} CPUIDs on the file ${file}, which one chunk holds, "
                        "the empty program ${empty}: it should ask the processor nothing of its own")
  endif()
endforeach()
count_cpuids(own ${PROGRAM} ${DIR}/two-chunks)
if(NOT own GREATER empty)
  message(FATAL_ERROR "${PROGRAM} reaches ${own} CPUIDs on a file of two chunks, no more than the "
                      "empty program's ${empty}: it never asks which form of the block loop to run")
endif()
math(EXPR extra "${own} - ${empty}")
message(STATUS "CPUIDs reached: ${empty} by the empty program; of the program's own, none on a file "
               "that one chunk holds, ${extra} on one of two chunks")
file(REMOVE_RECURSE ${DIR})
