# The package for content makers (cpack in the build folder): a .deb and a .tar.gz of what
# cmake --install puts in place, so that raro-pack, raro-devserver and raro-sim run without a
# C++ build. The .deb names the packages of the libraries the programs link (dpkg-shlibdeps) and of
# those they open at run time or read by path, which dpkg-shlibdeps cannot see.

# The Debian package holding FILE, in VAR ("" when no installed package holds it). Debian ships
# some libraries under /lib and some under /usr/lib, so both spellings of the path are asked; a
# path through a link that a package makes (/usr/lib/jvm/default-java/...) is that package's.
function(raro_debian_package_of file var)
  set(package "")
  find_program(RARO_DPKG_QUERY dpkg-query)
  if(RARO_DPKG_QUERY AND file)
    string(REGEX REPLACE "^/usr/" "/" other "${file}")
    if(other STREQUAL file)
      set(other "/usr${file}")
    endif()
    set(asked "${file}" "${other}")
    # The links right under / are the merged /usr's, which hold every library.
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(parent "${folder}" DIRECTORY)
    while(NOT parent STREQUAL "/" AND NOT parent STREQUAL "")
      if(IS_SYMLINK "${folder}")
        list(APPEND asked "${folder}")
      endif()
      set(folder "${parent}")
      get_filename_component(parent "${folder}" DIRECTORY)
    endwhile()
    foreach(path IN LISTS asked)
      execute_process(COMMAND ${RARO_DPKG_QUERY} -S "${path}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed)
        # "libsdl2-2.0-0:amd64: /usr/lib/..." or, for a file of an architecture-independent
        # package, "fonts-liberation: /usr/share/...".
        string(REGEX MATCH "^[^:, ]+" package "${owner}")
        break()
      endif()
    endforeach()
  endif()
  if(NOT package)
    message(WARNING "No Debian package holds ${file}; the package does not name it among its dependencies")
  endif()
  set(${var} "${package}" PARENT_SCOPE)
endfunction()

# The packages of the files in the arguments, as a comma-separated dependency list in VAR.
function(raro_debian_packages_of var)
  set(packages "")
  foreach(file IN LISTS ARGN)
    raro_debian_package_of("${file}" package)
    if(package)
      list(APPEND packages "${package}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(JOIN packages ", " joined)
  set(${var} "${joined}" PARENT_SCOPE)
endfunction()

set(opened "")
foreach(soname IN ITEMS ${RARO_SDL2_LIBRARY} ${RARO_SDL2_TTF_LIBRARY} ${RARO_SDL2_IMAGE_LIBRARY})
  string(MAKE_C_IDENTIFIER "RARO_OPENED_${soname}" found)
  find_library(${found} NAMES ${soname})
  list(APPEND opened "${${found}}")
endforeach()
raro_debian_packages_of(RARO_PACKAGE_RUN_TIME_DEPENDS ${opened} ${RARO_DEMO_FONT})
# The Java side in a Java machine (raro-sim --java jvm) needs the JDK's machine and org.json that
# this build names by path; without them raro-sim runs the simulated Java side, so they are
# suggested only.
set(RARO_PACKAGE_SUGGESTS "")
if(RARO_HAVE_JVM)
  raro_debian_packages_of(RARO_PACKAGE_SUGGESTS ${JAVA_JVM_LIBRARY} ${RARO_ORG_JSON_JAR})
endif()

set(CPACK_PACKAGE_NAME raro)
set(CPACK_PACKAGE_VENDOR "The Raro developers")
set(CPACK_PACKAGE_CONTACT "The Raro developers <raro@example.invalid>" CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Raro's content tools: the pack maker and checker, the demo server and the app on the desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "raro-pack makes and checks content packs, raro-devserver serves them as the app's server does, raro-sim runs the app headless or in a window on scripted flows, and raro-report turns its traces into pages. The demo content and the flows come with them.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
# The programs are built with debug information; the package carries them without it.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${RARO_PACKAGE_RUN_TIME_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "${RARO_PACKAGE_SUGGESTS}")
include(CPack)
