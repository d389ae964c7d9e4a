# Installs the build into a fresh prefix and checks that both programs share one bin folder and
# that the desktop finds the menu entry and its icon.
# cmake -D BUILD_DIR=<build> -D PREFIX=<folder> -D DESKTOP_FILE_VALIDATE=<tool> -P install_check.cmake
cmake_minimum_required(VERSION 3.25)

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed:\n${output}")
endif()

foreach(program velmora velmoraconsole)
  execute_process(COMMAND test -f "${PREFIX}/bin/${program}" -a -x "${PREFIX}/bin/${program}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    fail("${PREFIX}/bin/${program} is missing or not executable")
  endif()
endforeach()

set(entry "${PREFIX}/share/applications/velmora.desktop")
if(NOT EXISTS "${entry}")
  fail("${entry} is missing")
endif()
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  fail("${entry} does not follow the Desktop Entry rules:\n${output}")
endif()
file(STRINGS "${entry}" lines)
foreach(expected "Type=Application" "Exec=velmora %f" "Icon=velmora")
  if(NOT expected IN_LIST lines)
    fail("${entry} lacks the line ${expected}")
  endif()
endforeach()
# As an opener of folders the launcher could become the default for every folder.
if(lines MATCHES "MimeType")
  fail("${entry} declares MIME types")
endif()

# The icon theme looks up "velmora" by size folder; the picture in each must have that size.
foreach(pixels 16 24 32 48 64 128 256)
  set(icon "${PREFIX}/share/icons/hicolor/${pixels}x${pixels}/apps/velmora.png")
  if(NOT EXISTS "${icon}")
    fail("${icon} is missing")
  endif()
  file(READ "${icon}" size HEX OFFSET 16 LIMIT 8)
  math(EXPR side "${pixels}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" side "${side}")
  string(LENGTH "${side}" digits)
  math(EXPR padding "8 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  if(NOT size STREQUAL "${zeros}${side}${zeros}${side}")
    fail("${icon} is not ${pixels} x ${pixels} (PNG width and height: ${size})")
  endif()
endforeach()
if(NOT EXISTS "${PREFIX}/share/icons/hicolor/scalable/apps/velmora.svg")
  fail("the scalable icon is missing")
endif()
