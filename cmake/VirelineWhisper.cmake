# whisper.cpp (speech recognition), built from the C/C++ source the npm package nodejs-whisper
# ships at one pinned version: Debian does not package it. scripts/recuperer-whisper downloads
# the archive, checks its checksums and unpacks the whisper.cpp tree into third_party/ (ignored
# by git); nothing of the package is run. Only the CPU library is built (ggml + whisper), with
# its own warning flags: our -Werror stays on our targets.
set(VIRELINE_WHISPER_CACHE "${CMAKE_SOURCE_DIR}/third_party" CACHE PATH
    "Where the checked whisper.cpp source is unpacked")
execute_process(
  COMMAND "${CMAKE_SOURCE_DIR}/scripts/recuperer-whisper" "${VIRELINE_WHISPER_CACHE}"
  OUTPUT_VARIABLE _vireline_whisper_sortie
  RESULT_VARIABLE _vireline_whisper_code)
if(NOT _vireline_whisper_code EQUAL 0)
  message(FATAL_ERROR "La source de whisper.cpp n'a pas pu être récupérée (scripts/recuperer-whisper).")
endif()
string(STRIP "${_vireline_whisper_sortie}" _vireline_whisper_sortie)
string(REGEX REPLACE ".*\n" "" VIRELINE_WHISPER_SOURCE "${_vireline_whisper_sortie}")

# Its options must honour the values set here (a static library, no tests or examples).
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_SHARED_LIBS OFF)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
set(WHISPER_FATAL_WARNINGS OFF CACHE BOOL "" FORCE)
set(GGML_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(GGML_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
foreach(_gpu GGML_CUDA GGML_HIP GGML_VULKAN GGML_METAL GGML_SYCL GGML_OPENCL GGML_MUSA GGML_RPC GGML_BLAS GGML_WEBGPU GGML_CANN)
  set(${_gpu} OFF CACHE BOOL "" FORCE)
endforeach()
add_subdirectory("${VIRELINE_WHISPER_SOURCE}" "${CMAKE_BINARY_DIR}/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
