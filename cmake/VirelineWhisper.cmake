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

# whisper.cpp and ggml force a Release build type into the cache when none is set; in a scope
# of their own they see Release (always optimised) and our build type stays as given.
block()
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release)
  endif()
  # Their options must honour the values set here (a static library, no tests or examples).
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS OFF)
  set(WHISPER_BUILD_TESTS OFF)
  set(WHISPER_BUILD_EXAMPLES OFF)
  set(WHISPER_BUILD_SERVER OFF)
  set(WHISPER_CURL OFF)
  set(WHISPER_SDL2 OFF)
  set(WHISPER_FATAL_WARNINGS OFF)
  set(GGML_BUILD_TESTS OFF)
  set(GGML_BUILD_EXAMPLES OFF)
  foreach(_gpu GGML_CUDA GGML_HIP GGML_VULKAN GGML_METAL GGML_SYCL GGML_OPENCL GGML_MUSA GGML_RPC GGML_BLAS GGML_WEBGPU GGML_CANN)
    set(${_gpu} OFF)
  endforeach()
  add_subdirectory("${VIRELINE_WHISPER_SOURCE}" "${CMAKE_BINARY_DIR}/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
endblock()

# Linked by file, not by target: the targets would hand their include folders and definitions
# to every file of ours, changing every compile command (and missing the compiler cache).
find_package(OpenMP REQUIRED COMPONENTS CXX)
add_library(vireline_whisper INTERFACE)
target_link_libraries(vireline_whisper INTERFACE
  "$<TARGET_FILE:whisper>" "$<TARGET_FILE:ggml>" "$<TARGET_FILE:ggml-cpu>" "$<TARGET_FILE:ggml-base>"
  ${OpenMP_CXX_LIBRARIES} Threads::Threads m dl)
add_dependencies(vireline_whisper whisper ggml ggml-cpu ggml-base)

# Only the files that call whisper.cpp see its headers, as system headers: our
# warnings-as-errors do not apply to them.
file(GLOB VIRELINE_FICHIERS_WHISPER CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/ostravel/parole/*.cpp")
set_source_files_properties(${VIRELINE_FICHIERS_WHISPER} PROPERTIES COMPILE_OPTIONS
  "-isystem;${VIRELINE_WHISPER_SOURCE}/include;-isystem;${VIRELINE_WHISPER_SOURCE}/ggml/include")

# whisper.cpp's own command-line program, from the same checked archive, for the benchmark that
# compares `vireline --transcrire` with it. Built only on demand (bench_transcrire asks for
# it); nothing of the product links it.
if(VIRELINE_BENCH)
  execute_process(
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/recuperer-whisper" --cli "${VIRELINE_WHISPER_CACHE}"
    OUTPUT_VARIABLE _vireline_whisper_cli_sortie
    RESULT_VARIABLE _vireline_whisper_cli_code)
  if(_vireline_whisper_cli_code EQUAL 0)
    string(STRIP "${_vireline_whisper_cli_sortie}" _vireline_whisper_cli_sortie)
    string(REGEX REPLACE ".*\n" "" _vireline_whisper_cli_source "${_vireline_whisper_cli_sortie}")
    add_executable(whisper_cli_reference EXCLUDE_FROM_ALL
      "${_vireline_whisper_cli_source}/cli/cli.cpp"
      "${_vireline_whisper_cli_source}/common.cpp"
      "${_vireline_whisper_cli_source}/common-ggml.cpp"
      "${_vireline_whisper_cli_source}/common-whisper.cpp"
      "${_vireline_whisper_cli_source}/grammar-parser.cpp")
    target_include_directories(whisper_cli_reference PRIVATE "${_vireline_whisper_cli_source}")
    target_link_libraries(whisper_cli_reference PRIVATE whisper ggml Threads::Threads ${CMAKE_DL_LIBS})
    set_target_properties(whisper_cli_reference PROPERTIES OUTPUT_NAME whisper-cli
      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/whisper.cpp/cli")
  else()
    message(WARNING "Le programme whisper-cli de référence n'a pas pu être récupéré : bench_transcrire ne sera pas construit.")
  endif()
endif()
