# The single-file image: our launcher (packaging/launcher.c) followed by a
# squashfs of the image folder (AppRun, usr/bin/vimbra-maps, usr/share/...).
# Built as part of ALL so the end-to-end tests always find a current image.

add_executable(vimbra-launcher packaging/launcher.c)
set_target_properties(vimbra-launcher PROPERTIES C_STANDARD 17 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_definitions(vimbra-launcher PRIVATE LAUNCHER_VERSION="${PROJECT_VERSION}")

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
