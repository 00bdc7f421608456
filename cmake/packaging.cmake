# What `cmake --install` lays out besides the programs and their data: the
# desktop entry, the project file type, the icons, the AppStream data, the
# manual pages, the bash completion and the package documents; then the
# Debian package made from that layout by CPack (`cpack -G DEB`).

set(PEBBLECRAFT_APP_ID org.pebblecraft.Pebblecraft)
set(PEBBLECRAFT_MAINTAINER "Pebblecraft developers <maintainers@pebblecraft.org>")
# The date of the release named by the version (manual pages, AppStream, changelog).
set(PEBBLECRAFT_RELEASE_DATE 2026-12-14)
set(PEBBLECRAFT_RELEASE_DATE_RFC2822 "Mon, 14 Dec 2026 12:00:00 +0000")

set(PEBBLECRAFT_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(PEBBLECRAFT_GENERATED ${CMAKE_BINARY_DIR}/packaging)

# Every folder the package creates is rwxr-xr-x, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Texts that carry the version or the release date.
configure_file(${PEBBLECRAFT_PACKAGING}/${PEBBLECRAFT_APP_ID}.metainfo.xml.in
               ${PEBBLECRAFT_GENERATED}/${PEBBLECRAFT_APP_ID}.metainfo.xml @ONLY)
configure_file(${PEBBLECRAFT_PACKAGING}/pebblecraft.1.in ${PEBBLECRAFT_GENERATED}/pebblecraft.1 @ONLY)
configure_file(${PEBBLECRAFT_PACKAGING}/pebblecraft-cli.1.in ${PEBBLECRAFT_GENERATED}/pebblecraft-cli.1 @ONLY)
configure_file(${PEBBLECRAFT_PACKAGING}/changelog.in ${PEBBLECRAFT_GENERATED}/changelog @ONLY)

# Manual pages and the changelog are installed compressed, without a time stamp
# in the compressed file, so that two builds give the same bytes.
find_program(PEBBLECRAFT_GZIP gzip REQUIRED)
set(PEBBLECRAFT_COMPRESSED)
foreach(name pebblecraft.1 pebblecraft-cli.1 changelog)
  add_custom_command(
    OUTPUT ${PEBBLECRAFT_GENERATED}/gz/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PEBBLECRAFT_GENERATED}/gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PEBBLECRAFT_GENERATED}/${name} ${PEBBLECRAFT_GENERATED}/gz/${name}
    COMMAND ${PEBBLECRAFT_GZIP} -9nf ${PEBBLECRAFT_GENERATED}/gz/${name}
    DEPENDS ${PEBBLECRAFT_GENERATED}/${name}
    VERBATIM)
  list(APPEND PEBBLECRAFT_COMPRESSED ${PEBBLECRAFT_GENERATED}/gz/${name}.gz)
endforeach()
add_custom_target(packaging_documents ALL DEPENDS ${PEBBLECRAFT_COMPRESSED})

install(FILES ${PEBBLECRAFT_PACKAGING}/${PEBBLECRAFT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PEBBLECRAFT_PACKAGING}/pebblecraft-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME pebblecraft.xml)
install(FILES ${PEBBLECRAFT_GENERATED}/${PEBBLECRAFT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(DEFINED PEBBLECRAFT_ICON_DIR)
  install(DIRECTORY ${PEBBLECRAFT_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
install(FILES ${PEBBLECRAFT_GENERATED}/gz/pebblecraft.1.gz ${PEBBLECRAFT_GENERATED}/gz/pebblecraft-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PEBBLECRAFT_PACKAGING}/pebblecraft-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pebblecraft-cli)
install(FILES ${PEBBLECRAFT_PACKAGING}/copyright ${PEBBLECRAFT_GENERATED}/gz/changelog.gz
              ${CMAKE_SOURCE_DIR}/resources/guide/user-guide.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pebblecraft)

# ---------------------------------------------------------------- the Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pebblecraft)
set(CPACK_PACKAGE_VENDOR "The Pebblecraft developers")
set(CPACK_PACKAGE_CONTACT "${PEBBLECRAFT_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a photograph into a plan for a real tile mosaic")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The workplan sheets and the numbered drawing need a font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pebblecraft turns a photograph into a plan for a physical mosaic made of
purchasable ceramic or glass tiles. It cuts the picture into cells, gives
every cell the tile whose colour is nearest and draws the mosaic with every
tile's photograph. Cells can be repainted by hand; projects are saved and
reloaded; the plan is printed as workplan sheets with numbered cells, with a
brief and a package quote (tile counts, costs and weight). A library editor
builds new tile libraries from sample photographs.
.
The package holds the desktop program, the command-line program
pebblecraft-cli and the built-in tile libraries.")
include(CPack)
