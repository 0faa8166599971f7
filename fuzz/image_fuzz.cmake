# The PNG and JPEG loaders, fed through a temporary file.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

add_executable(image_fuzzer image_fuzzer.cpp ${ROOT}/src/image/Image.cpp)
target_include_directories(image_fuzzer PRIVATE ${ROOT}/src)
target_compile_options(image_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=undefined)
target_link_options(image_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(image_fuzzer PRIVATE PNG::PNG JPEG::JPEG)

# Writes the seed corpus: small valid pictures of every kind the loaders meet.
add_executable(make_seeds make_seeds.cpp ${ROOT}/tests/support/PictureFiles.cpp
  ${ROOT}/tests/support/Files.cpp)
target_include_directories(make_seeds PRIVATE ${ROOT}/tests)
target_link_libraries(make_seeds PRIVATE PNG::PNG JPEG::JPEG)
