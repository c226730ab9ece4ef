# Libraries that only some modules use. Each module that needs one adds it here, so the
# top-level CMakeLists stays the same when a module arrives.
function(vireline_link_optional_deps target)
endfunction()
