# Libraries that only some modules use. Each module that needs one adds it here, so the
# top-level CMakeLists stays the same when a module arrives.
find_package(PkgConfig REQUIRED)
# The window (app/fenetre) and the dialogs: WebKitGTK 4.1 on GTK 3.
pkg_check_modules(VIRELINE_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
# The browser mode: cpp-httplib (built as a library by Debian).
pkg_check_modules(VIRELINE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

function(vireline_link_optional_deps target)
  target_link_libraries(${target} PUBLIC PkgConfig::VIRELINE_WEBKIT PkgConfig::VIRELINE_HTTPLIB)
endfunction()
