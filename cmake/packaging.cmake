# Installation as a desktop program (cmake --install), and its Debian package
# (cpack -G DEB, see scripts/package): the two programs, their manual pages,
# the desktop entry, icons, the project file type and the AppStream metadata.
include(GNUInstallDirs)

set(VELMORA_APP_ID com.velmora.lumivex-lab)
set(VELMORA_PROJECT_MIME_ICON application-x-velmora-project)
set(packaging_dir ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS velmora velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/${VELMORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${VELMORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_dir}/${VELMORA_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${VELMORA_APP_ID}.xml)

# Manual pages and the changelog go compressed, as Debian keeps them.
find_program(VELMORA_GZIP gzip REQUIRED)
set(compressed_docs)
# The English pages, and their French translations.
foreach(lang en fr)
  if(lang STREQUAL en)
    set(man_source ${packaging_dir}/man)
    set(man_destination ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    set(man_source ${packaging_dir}/man/${lang})
    set(man_destination ${CMAKE_INSTALL_MANDIR}/${lang}/man1)
  endif()
  foreach(page velmora.1 velmora-cli.1)
    set(gz ${packaging_out}/man/${lang}/${page}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/man/${lang}
      COMMAND ${VELMORA_GZIP} -9n -c ${man_source}/${page} > ${gz}
      DEPENDS ${man_source}/${page} VERBATIM)
    list(APPEND compressed_docs ${gz})
    install(FILES ${gz} DESTINATION ${man_destination})
  endforeach()
endforeach()
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}
  COMMAND ${VELMORA_GZIP} -9n -c ${packaging_dir}/changelog > ${packaging_out}/changelog.gz
  DEPENDS ${packaging_dir}/changelog VERBATIM)
list(APPEND compressed_docs ${packaging_out}/changelog.gz)
# Debian keeps them under the package name.
install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

# The icon is drawn once, as SVG; the bitmaps at the usual sizes are rendered
# from it. The project files show the same picture.
set(icon_svg ${packaging_dir}/icons/${VELMORA_APP_ID}.svg)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${icon_svg} DESTINATION ${hicolor}/scalable/apps)
install(FILES ${icon_svg} DESTINATION ${hicolor}/scalable/mimetypes RENAME ${VELMORA_PROJECT_MIME_ICON}.svg)
find_program(VELMORA_RSVG_CONVERT rsvg-convert)
set(icon_pngs)
if(VELMORA_RSVG_CONVERT)
  foreach(size 16 22 24 32 48 64 128 256 512)
    set(png ${packaging_out}/icons/${size}/${VELMORA_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}
      COMMAND ${VELMORA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
      DEPENDS ${icon_svg} VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${hicolor}/${size}x${size}/apps)
    install(FILES ${png} DESTINATION ${hicolor}/${size}x${size}/mimetypes RENAME ${VELMORA_PROJECT_MIME_ICON}.png)
  endforeach()
else()
  message(STATUS "rsvg-convert not found (librsvg2-bin): only the scalable icon is installed")
endif()
add_custom_target(velmora_packaging_files ALL DEPENDS ${compressed_docs} ${icon_pngs})

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(VELMORA_PACKAGE_MAINTAINER "The Velmora developers <maintainers@velmora.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${VELMORA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video projection mapping on several warped surfaces")
# CPack puts the summary on the first line and indents the rest itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmora Lumivex Lab fills a video projector's picture with up to ten warped
pictures (videos, still images, colours and real-time generators), each
fitted to its part of the wall by dragging its four corners, cut by masks,
with up to eight protected zones that always stay black. Generators follow a
soundtrack or a microphone. The interface is in French.

The package holds the window (velmora) and velmora-cli, which checks
projects, draws frames of their output and analyses soundtracks without a
window.")
# The libraries the programs link come from dpkg-shlibdeps. Qt loads some
# parts as plugins, which it cannot see: the X11 platform and its GL
# integration are part of libqt6gui6, the sound and camera back ends part of
# libqt6multimedia6. OpenGL is reached through Qt, and the Mesa driver comes
# with libqt6gui6's own dependencies (libglx0, then libglx-mesa0). What is only
# better with a package is recommended: Qt's French texts for its own file
# dialogs, its WebP reader (FFmpeg reads those pictures otherwise, animated
# ones excepted), and the GStreamer elements the camera aid films through.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, qt6-image-formats-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
include(CPack)
