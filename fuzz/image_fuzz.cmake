# The PNG and JPEG loaders, fed through a file:
#   fuzz/run.sh [MINUTES [BUILD]]   builds everything and fuzzes each target in turn
# With QUORVANE_FUZZ_LIBS (fuzz/build-libs.sh's folder) the targets link libpng and
# libjpeg-turbo built with the same instrumentation, so the fuzzer sees inside the decoders;
# without it they link the system's libraries, which it cannot see into.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
if(QUORVANE_FUZZ_LIBS)
  find_package(ZLIB REQUIRED)
  add_library(fuzz_png STATIC IMPORTED)
  set_target_properties(fuzz_png PROPERTIES IMPORTED_LOCATION ${QUORVANE_FUZZ_LIBS}/lib/libpng16.a
    INTERFACE_INCLUDE_DIRECTORIES ${QUORVANE_FUZZ_LIBS}/include INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;m")
  add_library(fuzz_jpeg STATIC IMPORTED)
  set_target_properties(fuzz_jpeg PROPERTIES IMPORTED_LOCATION ${QUORVANE_FUZZ_LIBS}/lib/libjpeg.a
    INTERFACE_INCLUDE_DIRECTORIES ${QUORVANE_FUZZ_LIBS}/include)
  set(FUZZ_PICTURE_LIBS fuzz_png fuzz_jpeg)
else()
  set(FUZZ_PICTURE_LIBS PNG::PNG JPEG::JPEG)
endif()

foreach(kind png jpg)
  set(name ${kind}_fuzzer)
  if(kind STREQUAL "jpg")
    set(name jpeg_fuzzer)
  endif()
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/image_fuzzer.cpp
                 ${QUORVANE_SOURCE}/src/image/Image.cpp)
  target_compile_definitions(${name} PRIVATE QUORVANE_FUZZ_EXTENSION="${kind}")
  target_include_directories(${name} PRIVATE ${QUORVANE_SOURCE}/src)
  target_link_libraries(${name} PRIVATE ${FUZZ_PICTURE_LIBS})

  # The same target with source-based coverage instead of the sanitizers, to measure what a
  # corpus reaches in Image.cpp: `-runs=0 CORPUS` runs each file once.
  add_executable(${name}_coverage ${CMAKE_CURRENT_SOURCE_DIR}/image_fuzzer.cpp
                 ${QUORVANE_SOURCE}/src/image/Image.cpp)
  set_property(TARGET ${name}_coverage PROPERTY COMPILE_OPTIONS
               -g -O0 -fsanitize=fuzzer -fprofile-instr-generate -fcoverage-mapping)
  set_property(TARGET ${name}_coverage PROPERTY LINK_OPTIONS
               -fsanitize=fuzzer -fprofile-instr-generate)
  target_compile_definitions(${name}_coverage PRIVATE QUORVANE_FUZZ_EXTENSION="${kind}")
  target_include_directories(${name}_coverage PRIVATE ${QUORVANE_SOURCE}/src)
  target_link_libraries(${name}_coverage PRIVATE PNG::PNG JPEG::JPEG)
endforeach()
