# Writes the seed corpora (fuzz/make-corpus.sh runs it into fuzz/corpus): small valid and broken
# pictures and music, and command lines of every mode. A plain program, without the fuzzing
# runtime, made of the tests' own fixture writers.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SEED_VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
add_executable(make_seeds ${CMAKE_CURRENT_SOURCE_DIR}/make_seeds.cpp
               ${QUORVANE_SOURCE}/tests/support/PictureFiles.cpp
               ${QUORVANE_SOURCE}/tests/support/OggFixture.cpp
               ${QUORVANE_SOURCE}/tests/support/Files.cpp)
set_property(TARGET make_seeds PROPERTY COMPILE_OPTIONS "")
set_property(TARGET make_seeds PROPERTY LINK_OPTIONS "")
target_include_directories(make_seeds PRIVATE ${QUORVANE_SOURCE}/tests)
target_link_libraries(make_seeds PRIVATE PNG::PNG JPEG::JPEG PkgConfig::SEED_VORBIS)
