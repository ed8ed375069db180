# Every JSON text from outside is parsed through one of the two bounded
# readers: parseJsonWithinNestingLimit (app/core/valuetext.cpp) for the
# application and parseBoundedJson (platform/cloud/src/boundedjson.cpp) for
# the cloud kit. A value nested some tens of thousands of levels deep would
# exhaust the stack when it is copied or destroyed, so no other code calls
# the JSON reader itself. Run with -DSOURCE_DIR=<repository>; fails naming
# every other call it finds.
cmake_minimum_required(VERSION 3.20)
set(readers
  "${SOURCE_DIR}/app/core/valuetext.cpp"
  "${SOURCE_DIR}/platform/cloud/src/boundedjson.cpp")
# nlohmann's readers (parse, the binary formats, the _json literal) and Qt's.
set(call_pattern "::parse[ \t]*\\(|::from_(cbor|msgpack|bson|ubjson|bjdata)[ \t]*\\(|\"_json|fromJson[ \t]*\\(|fromBinaryData[ \t]*\\(")

file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${SOURCE_DIR}/app/*.cpp" "${SOURCE_DIR}/app/*.h"
  "${SOURCE_DIR}/platform/*.cpp" "${SOURCE_DIR}/platform/*.h")
set(found "")
foreach(source IN LISTS sources)
  if(source IN_LIST readers OR source MATCHES "/platform/cloud/protos/")
    continue()
  endif()
  file(STRINGS "${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${call_pattern}")
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      string(STRIP "${line}" text)
      string(APPEND found "\n  ${shown}:${number}: ${text}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "JSON parsed outside the bounded readers (use parseJsonWithinNestingLimit):${found}")
endif()
list(LENGTH sources checked)
message(STATUS "JSON is parsed only by the bounded readers (${checked} files checked)")
