# The PNG and JPEG loaders, fed through a file:
#   fuzz/make-corpus.sh [CORPUS [BUILD]]   builds, then writes the seed corpus
#   fuzz/run.sh [SECONDS [BUILD]]          fuzzes at low priority (default 600 s)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_executable(image_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/image_fuzzer.cpp
               ${QUORVANE_SOURCE}/src/image/Image.cpp)
target_include_directories(image_fuzzer PRIVATE ${QUORVANE_SOURCE}/src)
target_link_libraries(image_fuzzer PRIVATE PNG::PNG JPEG::JPEG)

# Writes the seed corpus: small valid pictures of every kind the loaders meet. A plain
# program, without the fuzzing runtime.
add_executable(make_seeds ${CMAKE_CURRENT_SOURCE_DIR}/make_seeds.cpp
               ${QUORVANE_SOURCE}/tests/support/PictureFiles.cpp
               ${QUORVANE_SOURCE}/tests/support/Files.cpp)
set_property(TARGET make_seeds PROPERTY COMPILE_OPTIONS "")
set_property(TARGET make_seeds PROPERTY LINK_OPTIONS "")
target_include_directories(make_seeds PRIVATE ${QUORVANE_SOURCE}/tests)
target_link_libraries(make_seeds PRIVATE PNG::PNG JPEG::JPEG)
