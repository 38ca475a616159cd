# Prints what the toolchain file TOOLCHAIN sets the variable VARIABLE to (a
# list with its elements separated by spaces), for the scripts that need to
# know of a target what CMake knows, such as its Debian architecture or the
# command that runs its programs on this machine:
#
#   cmake -DTOOLCHAIN=cmake/s390x-linux-gnu.cmake \
#     -DVARIABLE=CMAKE_CROSSCOMPILING_EMULATOR -P cmake/toolchain-value.cmake

include(${TOOLCHAIN})
list(JOIN ${VARIABLE} " " value)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${value}")
