# Libraries that only some modules use. Each module that needs one adds it here, so the
# top-level CMakeLists stays the same when a module arrives.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)  # real FFTs (beats, synchronisation)
# ICU: composed Unicode and upper-casing of hand-made folder names (training labels).
pkg_check_modules(VIRELINE_ICU REQUIRED IMPORTED_TARGET icu-uc)

function(vireline_link_optional_deps target)
  target_link_libraries(${target} PUBLIC PkgConfig::FFTW3 PkgConfig::VIRELINE_ICU)
endfunction()
