# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cmake --build build --target package` (or `cpack` in the build folder)
# writes build/packages/tapestrel_<version>_<arch>.deb and its debug symbols beside it
# (tapestrel-dbgsym_..., a .ddeb). The binary in the package is stripped.

# The package's own documents: its copyright notice and its changelog, compressed as Debian
# wants them.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tapestrel)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${doc_dir})
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${TAPESTREL_GZIP} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_target(tapestrel_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tapestrel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_VENDOR Orvendale)
set(CPACK_PACKAGE_CONTACT "Orvendale <tapestrel@tapestrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wallpaper rotator living in the notification area")
# The synopsis above is the description's first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tapestrel changes the desktop wallpaper from a list of pictures that you keep.
While rotation is on, it sets the next picture of the list every N seconds, in
cyclic, random or shuffled order. Each picture has a name, a file (BMP, JPEG,
PNG or WebP) and a style: Center, Tile, Stretch, Fit or Fill.
.
It works on GNOME, Cinnamon, MATE and XFCE through their own settings, and on a
bare X11 window manager by setting the root window's picture itself.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tapestrel.invalid/)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
# The libraries linked in are found by dpkg-shlibdeps; what Qt loads at run time is named here:
# the X11 and Wayland platform plugins (a Wayland session without Xwayland has only the latter),
# and the SVG plugins that draw every icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, libqt6svg6")
# The debug symbols go to their own package; taking them out strips the binary. (Stripping it
# beforehand with CPACK_STRIP_FILES would leave no symbols to take.)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
