# Prints the command that runs a program of the toolchain file TOOLCHAIN on
# this machine (its CMAKE_CROSSCOMPILING_EMULATOR, words separated by
# spaces), for the scripts that run a packaged program:
#
#   cmake -DTOOLCHAIN=cmake/s390x-linux-gnu.cmake -P cmake/print-emulator.cmake

include(${TOOLCHAIN})
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${emulator}")
