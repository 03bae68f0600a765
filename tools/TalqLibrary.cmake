# talq_library(<name> [SMALL] DEPS <libs...>): one static library from every .cpp of the calling
# folder. Sources are globbed so that several people can add files to one folder without touching
# this.
#
# SMALL: code that runs once per user action or device event (pages, settings, device files and
# protocol, the toolkit's building, layout and painting of a few hundred controls), where speed is
# set by the device, the user or Qt's own drawing, not by the processor. Optimised builds make it
# for size (-Os): about half the machine code, and every page of code the program touches stays
# resident. The macro library's load and save (megabytes of text) keep -O3.
# TALQ_SMALL_CODE=OFF builds them like the rest (to compare).
option(TALQ_SMALL_CODE "Build the SMALL libraries for size in optimised builds" ON)
function(talq_library name)
  cmake_parse_arguments(L "SMALL" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  if(L_SMALL AND TALQ_SMALL_CODE)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Os>)
  endif()
endfunction()
