# The command lines of both programs, read by their own option parsers
# (fuzz/capture_options_fuzzer.cpp, fuzz/player_options_fuzzer.cpp).
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_WINDOW REQUIRED IMPORTED_TARGET sdl2 x11 wayland-client)

# --version prints the project's version: the header the main build writes, written here from
# the same line of the top CMakeLists.txt.
file(STRINGS ${QUORVANE_SOURCE}/CMakeLists.txt FUZZ_PROJECT_LINE REGEX "^project\\(quorvane VERSION")
string(REGEX MATCH "VERSION ([0-9.]+)" matched "${FUZZ_PROJECT_LINE}")
set(PROJECT_VERSION ${CMAKE_MATCH_1})
set(FUZZ_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
configure_file(${QUORVANE_SOURCE}/src/cli/Version.h.in ${FUZZ_GENERATED_DIR}/quorvane/Version.h
               @ONLY)
set(FUZZ_CLI_SOURCES ${QUORVANE_SOURCE}/src/cli/CommandLine.cpp
                     ${QUORVANE_SOURCE}/src/cli/ExitStatus.cpp)

set(capture ${QUORVANE_SOURCE}/tools/capture)
add_executable(capture_options_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/capture_options_fuzzer.cpp
               ${capture}/CaptureOptions.cpp ${capture}/VideoEncoder.cpp ${capture}/StopSignal.cpp
               ${QUORVANE_SOURCE}/src/timeline/TimeGrid.cpp ${FUZZ_CLI_SOURCES})
target_include_directories(capture_options_fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${QUORVANE_SOURCE}/src ${capture} ${FUZZ_GENERATED_DIR})

add_executable(player_options_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/player_options_fuzzer.cpp
               ${QUORVANE_SOURCE}/src/app/PlayerOptions.cpp
               ${QUORVANE_SOURCE}/src/platform/Window.cpp
               ${QUORVANE_SOURCE}/src/platform/Events.cpp ${FUZZ_CLI_SOURCES})
target_include_directories(player_options_fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${QUORVANE_SOURCE}/src ${FUZZ_GENERATED_DIR})
target_link_libraries(player_options_fuzzer PRIVATE PkgConfig::FUZZ_WINDOW ${CMAKE_DL_LIBS})
