# The piece in a browser page (`make web`, configured by tools/web/build.sh with emcmake):
# the same effects compiled with em++ against our fixed-function layer instead of the system's
# OpenGL, the web platform layer, the page and the packaged data. Nothing here is part of the
# native build.
set(QUORVANE_WEB_LIBS "" CACHE PATH "prefix of the libraries tools/web/build-libs.sh built")
set(QUORVANE_NATIVE_BUILD "" CACHE PATH "native build tree that holds data/ and the banner")
set(QUORVANE_WEB_OUT "${CMAKE_BINARY_DIR}/.." CACHE PATH "folder the page is written to")
if(NOT QUORVANE_WEB_LIBS OR NOT QUORVANE_NATIVE_BUILD)
  message(FATAL_ERROR "set QUORVANE_WEB_LIBS and QUORVANE_NATIVE_BUILD (tools/web/build.sh does)")
endif()

# Every layer up to the player, whole, except what a page has no use for; each file left out
# is named here with its reason, and every configure (make web) prints it.
file(GLOB_RECURSE WEB_CORE_SOURCES CONFIGURE_DEPENDS
  src/math/*.cpp src/timeline/*.cpp src/gl/*.cpp src/image/*.cpp src/effects/*.cpp
  src/piece/*.cpp src/player/*.cpp)
set(WEB_LEAVES_OUT
  "src/gl/ScaledFrame.cpp" "the native window's scaled framebuffer: the page scales its canvas")
while(WEB_LEAVES_OUT)
  list(POP_FRONT WEB_LEAVES_OUT file why)
  list(REMOVE_ITEM WEB_CORE_SOURCES ${CMAKE_SOURCE_DIR}/${file})
  message(NOTICE "web build leaves out ${file}: ${why}")
endwhile()
# Of the desktop's platform layer only the sound and the clock (SDL's audio and timer run in a
# page); its window, events, dialog and data lookup have the page's own in src/web.
file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp src/web/fixedfunction/*.cpp)
set(WEB_DATA ${QUORVANE_NATIVE_BUILD}/data)
set(WEB_BANNER ${QUORVANE_NATIVE_BUILD}/tools/assets/banner/Banner.cpp)
set_source_files_properties(${WEB_BANNER} PROPERTIES GENERATED TRUE)

add_executable(quorvane-web ${WEB_CORE_SOURCES} ${WEB_SOURCES}
  src/platform/Sound.cpp src/platform/Clock.cpp
  ${WEB_BANNER})
set_target_properties(quorvane-web PROPERTIES OUTPUT_NAME quorvane SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${QUORVANE_WEB_OUT})
# Our GL headers come before the system's: the effects' plain GL calls land in our layer.
target_include_directories(quorvane-web BEFORE PRIVATE src/web/fixedfunction)
target_include_directories(quorvane-web PRIVATE src)
target_include_directories(quorvane-web SYSTEM PRIVATE ${QUORVANE_WEB_LIBS}/include)
target_compile_options(quorvane-web PRIVATE -pthread -Wall -Wextra)
target_link_libraries(quorvane-web PRIVATE
  ${QUORVANE_WEB_LIBS}/lib/libSDL2.a ${QUORVANE_WEB_LIBS}/lib/libvorbisfile.a
  ${QUORVANE_WEB_LIBS}/lib/libvorbis.a ${QUORVANE_WEB_LIBS}/lib/libogg.a
  ${QUORVANE_WEB_LIBS}/lib/libpng.a ${QUORVANE_WEB_LIBS}/lib/libjpeg.a
  ${QUORVANE_WEB_LIBS}/lib/libz.a)
target_link_options(quorvane-web PRIVATE
  -pthread -sPTHREAD_POOL_SIZE=2
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sINITIAL_MEMORY=268435456
  -sENVIRONMENT=web,worker
  -sEXPORTED_RUNTIME_METHODS=ccall,HEAPU8,UTF8ToString
  --js-library ${CMAKE_SOURCE_DIR}/src/web/library.js
  --preload-file ${WEB_DATA}@/data)
set_property(TARGET quorvane-web APPEND PROPERTY LINK_DEPENDS
  ${WEB_DATA}/quorvane.ogg ${CMAKE_SOURCE_DIR}/src/web/library.js)

configure_file(src/web/page/index.html ${QUORVANE_WEB_OUT}/index.html COPYONLY)
