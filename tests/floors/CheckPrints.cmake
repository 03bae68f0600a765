cmake_policy(SET CMP0007 NEW)
# Run by ctest: fails when program code writes to the standard streams itself. Every line the
# program has to say goes through its log (platform/Log.h), which alone writes to them.
# The program's code is every top folder with a CMakeLists.txt but the tests, tools and
# benchmarks.
set(faults "")
set(alone "platform/Log.cpp")
set(patterns
  "std::w?(cout|cerr|clog)[^A-Za-z_]"
  "(^|[^A-Za-z_])w?printf[ \t]*\\("
  "f(w)?(printf|puts|write)[ \t]*\\([^;]*(stderr|stdout)"
  "(^|[^A-Za-z_])(puts|perror|putchar)[ \t]*\\("
  "(STDERR|STDOUT)_FILENO"
  "(qDebug|qInfo|qWarning|qCritical)[ \t]*\\(")
list(JOIN patterns "|" pattern)

file(GLOB tops RELATIVE ${SRC} ${SRC}/*)
foreach(top IN LISTS tops)
  if(top MATCHES "^(tests|tools|bench|build.*)$" OR NOT EXISTS ${SRC}/${top}/CMakeLists.txt)
    continue()
  endif()
  file(GLOB_RECURSE files ${SRC}/${top}/*.h ${SRC}/${top}/*.hpp ${SRC}/${top}/*.cpp)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${SRC} ${f})
    if(rel STREQUAL alone)
      continue()
    endif()
    file(STRINGS ${f} hits REGEX "${pattern}")
    foreach(h IN LISTS hits)
      string(STRIP "${h}" h)
      list(APPEND faults "${rel}: ${h}")
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Writes to the standard streams outside ${alone}:\n  ${text}")
endif()
message(STATUS "Only ${alone} writes to the standard streams.")
