# The piece in a browser page (`make web`, configured by tools/web/build.sh with emcmake):
# the same effects compiled with em++ against our fixed-function layer (src/fixedfunction)
# instead of the system's OpenGL, the web platform layer, the page and the packaged data.
# Nothing here is part of the native build.
set(QUORVANE_WEB_LIBS "" CACHE PATH "prefix of the libraries tools/web/build-libs.sh built")
set(QUORVANE_WEB_SINGLE_LIBS "" CACHE PATH "the same, built for the module without threads")
set(QUORVANE_NATIVE_BUILD "" CACHE PATH "native build tree that holds data/, the banner and the font atlas")
set(QUORVANE_WEB_OUT "" CACHE PATH "folder the page is written to, and nothing else")
option(QUORVANE_WEB_PROFILING "keep function names in the modules for CPU profiles (tests/web/profile.mjs)" OFF)
if(NOT QUORVANE_WEB_LIBS OR NOT QUORVANE_WEB_SINGLE_LIBS OR NOT QUORVANE_NATIVE_BUILD
   OR NOT QUORVANE_WEB_OUT)
  message(FATAL_ERROR "set QUORVANE_WEB_LIBS, QUORVANE_WEB_SINGLE_LIBS, QUORVANE_NATIVE_BUILD "
                      "and QUORVANE_WEB_OUT (tools/web/build.sh does)")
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
# Of the desktop's platform layer only the sound and the clock; its window, events, dialog and
# data lookup have the page's own in src/web. The sound plays through the page's AudioWorklet
# (src/web/WorkletOutput.cpp); SDL converts the music's format, and its browser output plays
# where there is no AudioWorklet.
file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)
# Our OpenGL 1.x on WebGL 2, the layer under gl/ here. Each program compiles it with its own
# options (threads or none), as it does every other layer: its GL/ headers come before the
# system's, so the effects' plain GL calls land in it.
file(GLOB WEB_FIXEDFUNCTION_SOURCES CONFIGURE_DEPENDS src/fixedfunction/*.cpp)
set(WEB_FIXEDFUNCTION_INCLUDE ${CMAKE_SOURCE_DIR}/src/fixedfunction)
set(WEB_DATA ${QUORVANE_NATIVE_BUILD}/data)
set(WEB_BANNER ${QUORVANE_NATIVE_BUILD}/tools/assets/banner/Banner.cpp)
set(WEB_FONT_ATLAS ${QUORVANE_NATIVE_BUILD}/tools/assets/font/FontAtlas.cpp)
set_source_files_properties(${WEB_BANNER} ${WEB_FONT_ATLAS} PROPERTIES GENERATED TRUE)

# Two modules of the same program: quorvane.js with WebAssembly threads for pages served
# cross-origin isolated, quorvane-single.js for any other static host. The page picks one at
# load; both read the one data package below.
# quorvane_web_module(TARGET NAME LIBS COMPILE_FLAGS LINK_FLAGS...)
function(quorvane_web_module target name libs compile_flags)
  add_executable(${target} ${WEB_CORE_SOURCES} ${WEB_SOURCES} ${WEB_FIXEDFUNCTION_SOURCES}
    src/platform/Sound.cpp src/platform/Clock.cpp
    ${WEB_BANNER} ${WEB_FONT_ATLAS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${QUORVANE_WEB_OUT})
  target_include_directories(${target} BEFORE PRIVATE ${WEB_FIXEDFUNCTION_INCLUDE})
  target_include_directories(${target} PRIVATE src)
  target_include_directories(${target} SYSTEM PRIVATE ${libs}/include)
  target_compile_options(${target} PRIVATE ${compile_flags} -Wall -Wextra)
  target_link_libraries(${target} PRIVATE
    ${libs}/lib/libSDL2.a ${libs}/lib/libvorbisfile.a ${libs}/lib/libvorbis.a
    ${libs}/lib/libogg.a ${libs}/lib/libpng.a ${libs}/lib/libjpeg.a ${libs}/lib/libz.a)
  if(QUORVANE_WEB_PROFILING)
    target_link_options(${target} PRIVATE --profiling-funcs)
  endif()
  target_link_options(${target} PRIVATE ${compile_flags} ${ARGN}
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sINITIAL_MEMORY=268435456
    -sFORCE_FILESYSTEM=1
    -sEXPORTED_RUNTIME_METHODS=ccall,HEAPU8,UTF8ToString,addRunDependency,removeRunDependency,FS_createPath,FS_createDataFile,FS_createPreloadedFile
    --js-library ${CMAKE_SOURCE_DIR}/src/web/library.js)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/web/library.js)
endfunction()

# -msimd128: the ray caster's four-lane vectors become WebAssembly SIMD instead of four scalar
# operations each (Chrome 91, Firefox 89, Safari 16.4 and later run them).
# Threads start with the page, one per core up to 8, and two more (the ray caster's helpers,
# the surfaces' ahead thread, the simulations' ahead thread and one spare). A thread asked for beyond those would start only once the main
# thread returns to the browser, and the caster waits for its helpers on the main thread:
# such a request fails at once instead, and the caster goes on with the threads it has.
quorvane_web_module(quorvane-web quorvane ${QUORVANE_WEB_LIBS} "-pthread;-msimd128"
  "-sPTHREAD_POOL_SIZE=Math.min(navigator.hardwareConcurrency||2,8)+2"
  -sPTHREAD_POOL_SIZE_STRICT=2 -sENVIRONMENT=web,worker)
quorvane_web_module(quorvane-web-single quorvane-single ${QUORVANE_WEB_SINGLE_LIBS} -msimd128
  -sENVIRONMENT=web)

# The surfaces alone, for the module without threads: a worker of the page casts the coming
# frame's surfaces with quorvane-caster.js (src/web/WorkerCaster.cpp). Built with the same
# options as the modules, its batches are theirs bit for bit.
file(GLOB WEB_CASTER_SOURCES CONFIGURE_DEPENDS src/math/*.cpp src/effects/surfaces/*.cpp)
list(REMOVE_ITEM WEB_CASTER_SOURCES ${CMAKE_SOURCE_DIR}/src/effects/surfaces/SurfaceEffect.cpp)
add_executable(quorvane-caster ${WEB_CASTER_SOURCES} ${WEB_FIXEDFUNCTION_SOURCES}
  src/web/caster/CasterMain.cpp)
set_target_properties(quorvane-caster PROPERTIES SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${QUORVANE_WEB_OUT})
target_include_directories(quorvane-caster BEFORE PRIVATE ${WEB_FIXEDFUNCTION_INCLUDE})
target_include_directories(quorvane-caster PRIVATE src)
target_compile_options(quorvane-caster PRIVATE -msimd128 -Wall -Wextra)
target_link_options(quorvane-caster PRIVATE -msimd128 -sENVIRONMENT=worker --no-entry
  -sALLOW_MEMORY_GROWTH=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sEXPORTED_RUNTIME_METHODS=HEAPU8,HEAPU32,HEAPF32
  --pre-js ${CMAKE_SOURCE_DIR}/src/web/caster/worker.js)
set_property(TARGET quorvane-caster APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/web/caster/worker.js)

# The data both modules read, packaged once; quorvane-data.js fetches it with progress. The
# meshes, which shrink to a fifth, go beside it as files of their own: the page fetches their
# .gz (tools/web/finish.sh writes it) and inflates them itself, so they arrive compressed from
# any host, also from one that sends no Content-Encoding.
file(GLOB WEB_MESH_FILES CONFIGURE_DEPENDS ${WEB_DATA}/*.rad)
set(WEB_MESHES "")
set(WEB_MESH_OUTPUTS "")
foreach(mesh ${WEB_MESH_FILES})
  get_filename_component(name ${mesh} NAME)
  list(APPEND WEB_MESHES ${name})
  list(APPEND WEB_MESH_OUTPUTS ${QUORVANE_WEB_OUT}/${name})
  add_custom_command(OUTPUT ${QUORVANE_WEB_OUT}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${mesh} ${QUORVANE_WEB_OUT}/${name}
    DEPENDS ${mesh})
endforeach()
list(JOIN WEB_MESHES " " WEB_MESH_NAMES)
add_custom_command(
  OUTPUT ${QUORVANE_WEB_OUT}/quorvane.data ${QUORVANE_WEB_OUT}/quorvane-data.js
  COMMAND ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager ${QUORVANE_WEB_OUT}/quorvane.data
    --preload ${WEB_DATA}@/data --exclude "*.rad" --js-output=${QUORVANE_WEB_OUT}/quorvane-data.js
  # The seek previews are drawn last, from the rest of the data.
  DEPENDS ${WEB_DATA}/quorvane.ogg ${WEB_DATA}/storyboard.jpg ${WEB_MESH_FILES}
  COMMENT "packaging the web data")
add_custom_target(quorvane-web-data ALL
  DEPENDS ${QUORVANE_WEB_OUT}/quorvane.data ${QUORVANE_WEB_OUT}/quorvane-data.js
    ${WEB_MESH_OUTPUTS})

# What makes the page installable, and the Media Session's artwork: its manifest and the
# generated icons, the ones the desktop installs.
file(GLOB WEB_ICONS CONFIGURE_DEPENDS ${QUORVANE_NATIVE_BUILD}/icons/quorvane-*.png)
foreach(icon ${WEB_ICONS})
  get_filename_component(name ${icon} NAME)
  configure_file(${icon} ${QUORVANE_WEB_OUT}/${name} COPYONLY)
endforeach()
configure_file(src/web/page/quorvane.webmanifest ${QUORVANE_WEB_OUT}/quorvane.webmanifest COPYONLY)

# The page names the project's version, as the desktop dialog does, and the meshes it fetches.
# tools/web/finish.sh stamps it with the build and writes the service worker beside it.
configure_file(src/web/page/index.html ${QUORVANE_WEB_OUT}/index.html @ONLY)
