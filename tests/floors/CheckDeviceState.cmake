# Run by ctest: the device layer keeps no state of a device in globals. Each device's handles,
# link flags, sequence and requests belong to its DeviceLink; a writable global of the device
# library is a fault unless it is one of the few process-wide services listed here.
#
# NM: the nm program; LIB: the device library; SRC: the source tree.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -C ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()

# Process-wide services, each guarded by its own lock:
#  - the Bluetooth LE bridge object of the process and its lock (BleBridge.cpp);
#  - the installed pause function, a test seam, and its lock (Sleeper.cpp);
#  - the open archive handles and last result of the zip reader (ZipItem.cpp);
#  - the tables of functions bound from the zip and crypto libraries (LateLibrary::Table),
#    filled once when first needed and only read after.
# Constant tables (the command table's rows) are read-only once relocated.
set(allowed
  "(anonymous namespace)::g_bridge"
  "(anonymous namespace)::g_bridgeMutex"
  "(anonymous namespace)::g_sleeper"
  "(anonymous namespace)::g_sleeperMutex"
  "(anonymous namespace)::g_handles"
  "(anonymous namespace)::g_handlesMutex"
  "(anonymous namespace)::g_lastResult"
  "(anonymous namespace)::kReads"
  "(anonymous namespace)::kWrites")

set(faults "")
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-fA-F]* [BbDd] (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  # What the compiler and the sanitizers make: vtables, type information, guards, their own data.
  if(name MATCHES "^(vtable|typeinfo|guard variable|VTT) " OR name MATCHES "^(__|\\.L|_GLOBAL__)"
     OR name MATCHES "__(asan|ubsan|odr_asan|tsan)" OR name MATCHES "^\\._")
    continue()
  endif()
  if(name IN_LIST allowed OR name MATCHES "^LateLibrary::Table<.*::calls$")
    continue()
  endif()
  list(APPEND faults "writable global: ${name}")
endforeach()

# The names of the state the links replaced never come back, anywhere in the program.
set(gone KeyboardRequest MouseRequest BleLinkUp WiredLinkUp ActiveWriteHandle MouseWriteHandle
    OpenedWriteHandle DeviceOpened CommandSequence CommandPacket DeviceCommandMutex
    MouseLinkState RequestDeviceScope CommandPageKind WriteDeviceRequest ReadDeviceRequest)
foreach(folder device keyboard mouse macro app prefs ui sim)
  file(GLOB_RECURSE files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(f IN LISTS files)
    file(READ ${f} text)
    foreach(word IN LISTS gone)
      string(REGEX MATCH "[^A-Za-z0-9_]${word}[^A-Za-z0-9_]" hit "${text}")
      if(hit)
        file(RELATIVE_PATH rel ${SRC} ${f})
        list(APPEND faults "${rel} names ${word}")
      endif()
    endforeach()
  endforeach()
endforeach()
# Nothing outside the device library picks where a report goes by the page that shows.
file(GLOB_RECURSE files ${SRC}/device/*.h ${SRC}/device/*.cpp)
foreach(f IN LISTS files)
  file(STRINGS ${f} hits REGEX "CurrentPageKind")
  if(hits)
    file(RELATIVE_PATH rel ${SRC} ${f})
    list(APPEND faults "${rel} looks at the page kind")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Device state outside the links:\n  ${text}")
endif()
message(STATUS "The device layer keeps every device's state in its link.")
