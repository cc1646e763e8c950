# Desktop integration: the application icon (painted at build time and set on the window), the install
# rules (GNUInstallDirs) and the Debian package (CPack).
include(GNUInstallDirs)

set(ZK_APP_ID "com.vuro.Zenthrak" CACHE STRING "Reverse-domain application id: desktop entry, icon, metainfo")
set(ZK_WEB_BASE "https://zenthrak.example" CACHE STRING "Public web origin the metainfo links to")

# The icon at every size, in the icon theme's layout.
set(ZK_ICON_DIR ${CMAKE_BINARY_DIR}/gen/icons)
set(ZK_ICON_SIZES 16 32 48 64 128 256 512)
set(ZK_ICONS)
foreach(n IN LISTS ZK_ICON_SIZES)
  list(APPEND ZK_ICONS ${ZK_ICON_DIR}/hicolor/${n}x${n}/apps/${ZK_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${ZK_ICONS}
  COMMAND iconrender ${ZK_ICON_DIR} ${ZK_APP_ID}
  DEPENDS iconrender
  COMMENT "Painting the application icon")
add_custom_target(zenthrak_icons DEPENDS ${ZK_ICONS})

# The window's icon travels inside the executable: nothing is read from the install folder at run time.
set(ZK_WINDOW_ICON ${ZK_ICON_DIR}/hicolor/128x128/apps/${ZK_APP_ID}.png)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/gen/window_icon.S CONTENT [[
/* Generated: the window icon (PNG) in read-only data. */
    .section .rodata.zk_window_icon,"a",@progbits
    .globl zk_window_icon_png
    .globl zk_window_icon_png_end
zk_window_icon_png:
    .incbin "@ZK_WINDOW_ICON@"
zk_window_icon_png_end:
    .section .note.GNU-stack,"",@progbits
]] @ONLY)
target_sources(zenthrak PRIVATE ${CMAKE_BINARY_DIR}/gen/window_icon.S)
set_source_files_properties(${CMAKE_BINARY_DIR}/gen/window_icon.S PROPERTIES OBJECT_DEPENDS ${ZK_WINDOW_ICON})
add_dependencies(zenthrak zenthrak_icons)

configure_file(${CMAKE_SOURCE_DIR}/packaging/zenthrak.desktop.in ${CMAKE_BINARY_DIR}/gen/${ZK_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zenthrak.metainfo.xml.in ${CMAKE_BINARY_DIR}/gen/${ZK_APP_ID}.metainfo.xml @ONLY)

# The licences of the third-party data in the executable, as NOTICE.md lists them.
set(ZK_LICENCES ${CMAKE_BINARY_DIR}/gen/licences)
add_custom_command(OUTPUT ${ZK_LICENCES}/READY
  COMMAND ${CMAKE_COMMAND} -DDATA=${ZK_DATA_DIR} -DOUT=${ZK_LICENCES} -P ${CMAKE_SOURCE_DIR}/cmake/licences.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/licences.cmake ${ZK_DATA_DIR}/READY
  COMMENT "Collecting the third-party licences")
add_custom_target(zenthrak_licences ALL DEPENDS ${ZK_LICENCES}/READY)

install(TARGETS zenthrak zenthrak-headless zenthrak-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/gen/${ZK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/gen/${ZK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${ZK_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/NOTICE.md ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${ZK_LICENCES}/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/licences PATTERN READY EXCLUDE)

# The Debian package: `cpack -G DEB` in the build folder, or ./zk package.
set(CPACK_PACKAGE_NAME zenthrak)
set(CPACK_PACKAGE_VENDOR "Vuro")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "brick-breaker with a mission-control and a synthwave arcade look")
set(CPACK_PACKAGE_DESCRIPTION "Zenthrak is a brick-breaker for the desktop with two complete looks: a
mission-control console around a turning Earth, and a synthwave arcade.
Eight handcrafted rounds open every game; every later round is generated
from its number. Plays with keyboard, mouse or game controller.")
set(CPACK_PACKAGE_CONTACT "Vuro <games@vuro.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZK_WEB_BASE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies computed from the binaries by dpkg-shlibdeps
# Mesa's drivers are loaded at run time, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)  # the assets inside are compressed already
include(CPack)
