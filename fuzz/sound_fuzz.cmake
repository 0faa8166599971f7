# The music's readers: the player's stream over bytes in memory and the capture's decoder of a
# span from a file (fuzz/ogg_fuzzer.cpp). With QUORVANE_FUZZ_LIBS (fuzz/build-libs.sh's folder)
# it links libogg and libvorbis built with the fuzzers' instrumentation; without, the system's.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FUZZ_PULSE REQUIRED IMPORTED_TARGET libpulse)
if(QUORVANE_FUZZ_LIBS)
  foreach(lib vorbisfile vorbis ogg)
    add_library(fuzz_${lib} STATIC IMPORTED)
    set_target_properties(fuzz_${lib} PROPERTIES
      IMPORTED_LOCATION ${QUORVANE_FUZZ_LIBS}/lib/lib${lib}.a
      INTERFACE_INCLUDE_DIRECTORIES ${QUORVANE_FUZZ_LIBS}/include)
  endforeach()
  set(FUZZ_SOUND_LIBS fuzz_vorbisfile fuzz_vorbis fuzz_ogg m)
else()
  pkg_check_modules(FUZZ_VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
  set(FUZZ_SOUND_LIBS PkgConfig::FUZZ_VORBIS)
endif()

add_executable(ogg_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/ogg_fuzzer.cpp
               ${QUORVANE_SOURCE}/src/platform/Sound.cpp
               ${QUORVANE_SOURCE}/src/platform/SoundFile.cpp
               ${QUORVANE_SOURCE}/src/platform/SoundPulse.cpp)
target_include_directories(ogg_fuzzer PRIVATE ${QUORVANE_SOURCE}/src)
# The instrumented libraries come first, so their headers are the ones compiled against.
target_link_libraries(ogg_fuzzer PRIVATE ${FUZZ_SOUND_LIBS} PkgConfig::FUZZ_SDL2
                      PkgConfig::FUZZ_PULSE)
