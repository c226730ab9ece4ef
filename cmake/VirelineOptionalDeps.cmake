# Libraries that only some modules use. Each module that needs one adds it here, so the
# top-level CMakeLists stays the same when a module arrives.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)  # real FFTs (beats, synchronisation)

function(vireline_link_optional_deps target)
  target_link_libraries(${target} PUBLIC PkgConfig::FFTW3)
endfunction()
