# The .rad mesh loader and the camera lookup that reads what it accepted.
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED)
add_executable(rad_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/rad_fuzz.cpp
               ${QUORVANE_SOURCE}/src/effects/mesh/RadMesh.cpp
               ${QUORVANE_SOURCE}/src/effects/mesh/MeshEffect.cpp
               ${QUORVANE_SOURCE}/src/gl/Perspective.cpp)
target_include_directories(rad_fuzz PRIVATE ${QUORVANE_SOURCE}/src)
target_link_libraries(rad_fuzz PRIVATE OpenGL::GL OpenGL::GLU)
