# Install layout and Debian package. Included at the end of the top-level CMakeLists.txt.
#
#   cmake --install build [--prefix DIR]   the programs, desktop entry, icons, AppStream
#                                          metainfo, man pages and the browser extension
#   cpack -G DEB (in build/)               the same as a Debian package for /usr, which also
#                                          carries the system-wide host manifests
include(GNUInstallDirs)

set(PURLNOTE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(PURLNOTE_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
set(PURLNOTE_APP_ID org.purlnote.Purlnote)

target_compile_definitions(purlnote-bridge PRIVATE PURLNOTE_VERSION="${PROJECT_VERSION}")

install(TARGETS purlnote purlnote-bridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT purlnote)

# Desktop entry and AppStream metainfo.
configure_file(${PURLNOTE_PACKAGING_DIR}/${PURLNOTE_APP_ID}.metainfo.xml.in
  ${PURLNOTE_GENERATED_DIR}/${PURLNOTE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PURLNOTE_PACKAGING_DIR}/${PURLNOTE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT purlnote)
install(FILES ${PURLNOTE_GENERATED_DIR}/${PURLNOTE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT purlnote)

# Icons in the hicolor theme: the small sizes from the picture drawn for 32 pixels, the
# others from the large one.
add_executable(purlnote_scale_icon tools/scale_icon.cpp)
target_link_libraries(purlnote_scale_icon PRIVATE Qt6::Gui)
set(PURLNOTE_ICON_DIR ${PURLNOTE_GENERATED_DIR}/icons/hicolor)
set(PURLNOTE_SMALL_ICON_SIZES 16 22 24 32)
set(PURLNOTE_LARGE_ICON_SIZES 48 64 128 256)
set(PURLNOTE_ICON_FILES)
foreach(size IN LISTS PURLNOTE_SMALL_ICON_SIZES PURLNOTE_LARGE_ICON_SIZES)
  list(APPEND PURLNOTE_ICON_FILES ${PURLNOTE_ICON_DIR}/${size}x${size}/apps/purlnote.png)
endforeach()
add_custom_command(OUTPUT ${PURLNOTE_ICON_FILES}
  COMMAND purlnote_scale_icon ${CMAKE_SOURCE_DIR}/resources/app/purlnote-32.png ${PURLNOTE_ICON_DIR} purlnote
    ${PURLNOTE_SMALL_ICON_SIZES}
  COMMAND purlnote_scale_icon ${CMAKE_SOURCE_DIR}/resources/app/purlnote.png ${PURLNOTE_ICON_DIR} purlnote
    ${PURLNOTE_LARGE_ICON_SIZES}
  DEPENDS purlnote_scale_icon ${CMAKE_SOURCE_DIR}/resources/app/purlnote-32.png ${CMAKE_SOURCE_DIR}/resources/app/purlnote.png
  COMMENT "Icons in the hicolor sizes")
add_custom_target(purlnote_icons ALL DEPENDS ${PURLNOTE_ICON_FILES})
install(DIRECTORY ${PURLNOTE_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT purlnote)

# The man pages, the documentation and the browser extension are made with gzip and Python 3,
# which only tests and packaging need: a build without them leaves those out.
find_program(PURLNOTE_GZIP gzip)
find_package(Python3 COMPONENTS Interpreter)
if(NOT PURLNOTE_GZIP OR NOT Python3_Interpreter_FOUND)
  message(STATUS "Without gzip and Python 3 the man pages and the browser extension are not built (packaging needs them)")
else()
  # Man pages, compressed as Debian wants them.
  set(PURLNOTE_MAN_FILES)
  foreach(page purlnote.1 purlnote-bridge.1)
    configure_file(${PURLNOTE_PACKAGING_DIR}/${page} ${PURLNOTE_GENERATED_DIR}/man/${page} @ONLY)
    add_custom_command(OUTPUT ${PURLNOTE_GENERATED_DIR}/man/${page}.gz
      COMMAND ${PURLNOTE_GZIP} -9nkf ${PURLNOTE_GENERATED_DIR}/man/${page}
      DEPENDS ${PURLNOTE_GENERATED_DIR}/man/${page})
    list(APPEND PURLNOTE_MAN_FILES ${PURLNOTE_GENERATED_DIR}/man/${page}.gz)
  endforeach()
  add_custom_target(purlnote_man ALL DEPENDS ${PURLNOTE_MAN_FILES})
  install(FILES ${PURLNOTE_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT purlnote)

  # Debian's changelog and copyright, in the package's documentation folder.
  set(PURLNOTE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/purlnote)
  configure_file(${PURLNOTE_PACKAGING_DIR}/changelog.in ${PURLNOTE_GENERATED_DIR}/doc/changelog @ONLY)
  add_custom_command(OUTPUT ${PURLNOTE_GENERATED_DIR}/doc/changelog.gz
    COMMAND ${PURLNOTE_GZIP} -9nkf ${PURLNOTE_GENERATED_DIR}/doc/changelog
    DEPENDS ${PURLNOTE_GENERATED_DIR}/doc/changelog)
  add_custom_target(purlnote_changelog ALL DEPENDS ${PURLNOTE_GENERATED_DIR}/doc/changelog.gz)
  install(FILES ${PURLNOTE_GENERATED_DIR}/doc/changelog.gz ${PURLNOTE_PACKAGING_DIR}/copyright
    DESTINATION ${PURLNOTE_DOC_DIR} COMPONENT purlnote)

  # The browser extension: unpacked trees for both families and the Firefox add-on.
  set(PURLNOTE_EXTENSION_DIR ${CMAKE_BINARY_DIR}/extension)
  file(GLOB PURLNOTE_EXTENSION_ICONS ${CMAKE_SOURCE_DIR}/extension/icons/*.png)
  file(GLOB PURLNOTE_EXTENSION_LOCALES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/extension/_locales/*/messages.json)
  add_custom_command(OUTPUT ${PURLNOTE_EXTENSION_DIR}/purlnote-firefox.xpi
      ${PURLNOTE_EXTENSION_DIR}/chromium/manifest.json ${PURLNOTE_EXTENSION_DIR}/firefox/manifest.json
    COMMAND bash ${CMAKE_SOURCE_DIR}/extension/build.sh ${PURLNOTE_EXTENSION_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/extension/build.sh ${CMAKE_SOURCE_DIR}/extension/manifest.json
      ${CMAKE_SOURCE_DIR}/extension/background.js ${CMAKE_SOURCE_DIR}/src/bridge/BridgeIds.h
      ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${PURLNOTE_EXTENSION_ICONS} ${PURLNOTE_EXTENSION_LOCALES}
    COMMENT "Browser extension")
  add_custom_target(purlnote_extension ALL DEPENDS ${PURLNOTE_EXTENSION_DIR}/purlnote-firefox.xpi)
  install(DIRECTORY ${PURLNOTE_EXTENSION_DIR}/chromium ${PURLNOTE_EXTENSION_DIR}/firefox
    DESTINATION ${CMAKE_INSTALL_DATADIR}/purlnote/extension COMPONENT purlnote)
  install(FILES ${PURLNOTE_EXTENSION_DIR}/purlnote-firefox.xpi
    DESTINATION ${CMAKE_INSTALL_DATADIR}/purlnote/extension COMPONENT purlnote)
endif()

# System-wide host manifests, where Debian's chromium and firefox-esr look for them. They name
# the bridge in the package's /usr, so only the package carries them; a source install uses
# "purlnote-bridge --install".
set(PURLNOTE_PACKAGE_PREFIX /usr)
file(STRINGS ${CMAKE_SOURCE_DIR}/src/bridge/BridgeIds.h PURLNOTE_ID_LINES REGEX "^inline constexpr char [A-Za-z]+\\[\\] = \"")
foreach(line IN LISTS PURLNOTE_ID_LINES)
  string(REGEX REPLACE "^inline constexpr char ([A-Za-z]+)\\[\\] = \"([^\"]*)\".*" "\\1;\\2" pair "${line}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  set(PURLNOTE_${key} "${value}")
endforeach()
set(PURLNOTE_BRIDGE_PATH ${PURLNOTE_PACKAGE_PREFIX}/${CMAKE_INSTALL_BINDIR}/purlnote-bridge)
set(PURLNOTE_MANIFEST_NAME ${PURLNOTE_HostName}.json)
foreach(family chromium firefox)
  configure_file(${PURLNOTE_PACKAGING_DIR}/host-manifest-${family}.json.in
    ${PURLNOTE_GENERATED_DIR}/host-manifests/${family}/${PURLNOTE_MANIFEST_NAME} @ONLY)
endforeach()
install(FILES ${PURLNOTE_GENERATED_DIR}/host-manifests/chromium/${PURLNOTE_MANIFEST_NAME}
  DESTINATION /etc/chromium/native-messaging-hosts COMPONENT system_manifests EXCLUDE_FROM_ALL)
install(FILES ${PURLNOTE_GENERATED_DIR}/host-manifests/firefox/${PURLNOTE_MANIFEST_NAME}
  DESTINATION /usr/lib/mozilla/native-messaging-hosts COMPONENT system_manifests EXCLUDE_FROM_ALL)

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME purlnote)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Purlnote Project")
set(CPACK_PACKAGE_CONTACT "Purlnote Project <maintainers@purlnote.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://purlnote.example.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notes that pop up when a browser opens their web address")
set(CPACK_PACKAGE_DESCRIPTION "Purlnote keeps a table of web addresses with a note for each. While it runs in\n\
the system tray it follows the page the browsers show (Chromium family and\n\
Firefox, through its extension and native-messaging host) and opens a small\n\
always-on-top, translucent note window when a stored address comes up.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${PURLNOTE_PACKAGE_PREFIX})
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${PURLNOTE_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL purlnote system_manifests)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies from dpkg-shlibdeps; the xcb and offscreen platform plugins and the
# JPEG reader come with libqt6gui6. The plugins Qt loads at run time are hidden from
# dpkg-shlibdeps: the SVG reader and icon engine that draw the link windows' buttons come with
# libqt6svg6, added here. The Wayland platform plugin serves a Wayland session without
# XWayland only (the X11 one is preferred), so it is recommended, which apt installs too; so is
# Qt's own catalog of translations, which the standard dialogs and buttons read theirs from (the
# program's catalogs are built into it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= ${Qt6_VERSION})")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | firefox-esr")
# A manifest below /etc is the administrator's to change; an upgrade asks before replacing it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PURLNOTE_PACKAGING_DIR}/conffiles)
include(CPack)
