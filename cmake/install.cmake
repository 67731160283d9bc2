# What `cmake --install` puts under the prefix: the game, its manual page in section 6 and the
# licence, in Debian's machine-readable copyright format. The manual page and the copyright file
# are made when CMake configures, so that a build of the game alone (`make play`) can be
# installed too; editing either source configures again.
include(GNUInstallDirs)

# Debian keeps games in /usr/games: its package sets this to `games`.
set(DEALERDUEL_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the game is installed, relative to the prefix")
install(TARGETS dealerduel RUNTIME DESTINATION ${DEALERDUEL_INSTALL_BINDIR})

set(dealerduel_manpage ${PROJECT_SOURCE_DIR}/man/dealerduel.6)
set(dealerduel_licence ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${dealerduel_manpage} ${dealerduel_licence})

# Compressed as Debian wants it (gzip -9n: no name, no time stamp, the same bytes every time);
# left plain where there is no gzip.
find_program(DEALERDUEL_GZIP gzip)
if(DEALERDUEL_GZIP)
  set(dealerduel_manpage_gz ${PROJECT_BINARY_DIR}/dealerduel.6.gz)
  execute_process(COMMAND ${DEALERDUEL_GZIP} -9n -c ${dealerduel_manpage}
                  OUTPUT_FILE ${dealerduel_manpage_gz} RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${dealerduel_manpage}: ${gzip_status}")
  endif()
  install(FILES ${dealerduel_manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  install(FILES ${dealerduel_manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

# The copyright file: the holder from the licence's "Copyright (c)" line, and the text after it
# as the Expat (MIT) licence, each line indented by one space and an empty line written " .".
file(STRINGS ${dealerduel_licence} licence_lines)
set(holder "")
set(licence_text "")
foreach(line IN LISTS licence_lines)
  if(holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holder "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    if(NOT licence_text STREQUAL "")
      string(APPEND licence_text "\n .")
    endif()
  else()
    string(APPEND licence_text "\n ${line}")
  endif()
endforeach()
if(holder STREQUAL "" OR licence_text STREQUAL "")
  message(FATAL_ERROR "${dealerduel_licence} has no \"Copyright (c)\" line followed by the text")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${holder}\n"
     "License: Expat${licence_text}\n")
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
