# Build time (measured in docs/construction.md). Each executable of a test build (the
# application, one per test area, the tools) links the whole static core library with its
# debug information: the linker's speed counts some twenty-five times per build.
include(CheckLinkerFlag)

# LLVM's linker when the machine has it (Debian package lld): the same output, linked several
# times faster than with the GNU linker. VIRELINE_LIEUR=bfd keeps the GNU linker.
set(VIRELINE_LIEUR "lld" CACHE STRING "Linker passed to -fuse-ld (lld, gold, bfd); lld when it works")
if(NOT VIRELINE_LIEUR STREQUAL "bfd")
  check_linker_flag(CXX "-fuse-ld=${VIRELINE_LIEUR}" VIRELINE_LIEUR_${VIRELINE_LIEUR}_UTILISABLE)
  if(VIRELINE_LIEUR_${VIRELINE_LIEUR}_UTILISABLE)
    add_link_options("-fuse-ld=${VIRELINE_LIEUR}")
  endif()
endif()

# Debug information in .dwo files beside the objects, when asked: the linker then copies none
# of it into each executable (gdb still finds it).
option(VIRELINE_DEBUG_SEPARE "Split the debug information out of the objects (-gsplit-dwarf)" OFF)
if(VIRELINE_DEBUG_SEPARE)
  add_compile_options(-gsplit-dwarf)
endif()

# A Release executable carries no symbol table (./run, the package).
add_link_options("$<$<CONFIG:Release>:-s>")
