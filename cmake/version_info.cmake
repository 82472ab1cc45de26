# Writes the build's version facts into OUT (a C++ source), touching the
# file only when they change. Run at every build.
find_package(Git QUIET)
set(hash "00000000")
set(branch "unknown")
set(count "0")
set(dirty "false")
if(GIT_FOUND AND EXISTS "${SRC}/.git")
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=8 HEAD WORKING_DIRECTORY ${SRC}
    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE r1)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD WORKING_DIRECTORY ${SRC}
    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD WORKING_DIRECTORY ${SRC}
    OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no WORKING_DIRECTORY ${SRC}
    OUTPUT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT r1 EQUAL 0)
    set(hash "00000000")
  endif()
  if(NOT status STREQUAL "")
    set(dirty "true")
  endif()
endif()
string(TOLOWER "${hash}" hash)
string(TIMESTAMP date "%Y-%m-%d" UTC)
set(content "/* Written by the build: the facts of this build for the version record. */
extern \"C\" {
extern const char velmo_build_git_hash[] = \"${hash}\";
extern const char velmo_build_git_branch[] = \"${branch}\";
extern const char velmo_build_date[] = \"${date}\";
extern const char velmo_build_version[] = \"r${count}\";
extern const unsigned char velmo_build_target = ${TARGET_NUMBER};
extern const bool velmo_build_dirty = ${dirty};
extern const char velmo_build_firmware_origin[] = \"${ORIGIN}\";
extern const char velmo_build_git_origin[] = \"${GIT_ORIGIN}\";
}
")
set(header "#pragma once
/* Written by the build: facts the version record needs as constants. */
#define VELMO_BUILD_TARGET ${TARGET_NUMBER}
#define VELMO_BUILD_DIRTY ${dirty}
")
get_filename_component(dir "${OUT}" DIRECTORY)
foreach(pair "${OUT}|content" "${dir}/version_info.h|header")
  string(REPLACE "|" ";" p "${pair}")
  list(GET p 0 path)
  list(GET p 1 var)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT "${old}" STREQUAL "${${var}}")
    file(WRITE "${path}" "${${var}}")
  endif()
endforeach()
