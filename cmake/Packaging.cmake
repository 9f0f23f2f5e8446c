# The single-file image: our launcher (packaging/launcher.c) followed by a
# squashfs of the image folder (AppRun, usr/bin/vimbra-maps, usr/share/...).
# Built as part of ALL so the end-to-end tests always find a current image.

# The launcher reads the squashfs itself: libsquashfuse for mounting (through
# libfuse3) and for extraction. They and their decompressors are linked
# statically, so the image needs on the host only the C library and, for
# mounts by users other than root, the setuid helper fusermount3.
add_library(launcher_core STATIC packaging/launcher_core.c)
set_target_properties(launcher_core PROPERTIES C_STANDARD 17 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(launcher_core PUBLIC ${CMAKE_SOURCE_DIR}/packaging)

# Static archive of a Debian package's library, e.g. zapp_static_lib(FUSE3 fuse3).
function(zapp_static_lib var name)
  find_library(${var} NAMES lib${name}.a)
  if(NOT ${var})
    message(FATAL_ERROR "lib${name}.a not found: run scripts/install-deps")
  endif()
endfunction()
foreach(lib squashfuse_ll squashfuse fuse3 zstd lz4 lzo2 lzma z)
  string(TOUPPER "ZAPP_STATIC_${lib}" var)
  zapp_static_lib(${var} ${lib})
  list(APPEND ZAPP_LAUNCHER_LIBS ${${var}})
endforeach()

add_executable(vimbra-launcher packaging/launcher.c packaging/launcher_squashfs.c)
set_target_properties(vimbra-launcher PROPERTIES C_STANDARD 17 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_definitions(vimbra-launcher PRIVATE LAUNCHER_VERSION="${PROJECT_VERSION}")
target_link_libraries(vimbra-launcher PRIVATE launcher_core ${ZAPP_LAUNCHER_LIBS} Threads::Threads ${CMAKE_DL_LIBS})

set(ZAPP_APPIMAGE_FILE
  "${CMAKE_BINARY_DIR}/${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}.AppImage")

# Everything the image carries; a changed or added data file rebuilds it.
file(GLOB_RECURSE ZAPP_IMAGE_DATA CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/*)

find_program(ZAPP_MKSQUASHFS mksquashfs)
if(ZAPP_MKSQUASHFS)
  add_custom_command(
    OUTPUT ${ZAPP_APPIMAGE_FILE}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/build-appimage
      $<TARGET_FILE:vimbra-launcher> $<TARGET_FILE:vimbra-maps>
      ${CMAKE_SOURCE_DIR} ${ZAPP_APPIMAGE_FILE} ${CMAKE_BINARY_DIR}/appimage
    DEPENDS vimbra-launcher vimbra-maps
      ${CMAKE_SOURCE_DIR}/packaging/build-appimage
      ${CMAKE_SOURCE_DIR}/packaging/AppRun
      ${CMAKE_SOURCE_DIR}/packaging/join-image
      ${ZAPP_IMAGE_DATA}
    COMMENT "Building ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}.AppImage"
    VERBATIM)
  add_custom_target(appimage ALL DEPENDS ${ZAPP_APPIMAGE_FILE})
else()
  add_custom_target(appimage
    COMMAND ${CMAKE_COMMAND} -E echo "mksquashfs not found: run scripts/install-deps"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
