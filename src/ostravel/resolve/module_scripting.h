#pragma once
// DaVinci Resolve's scripting module as the connection sees it: `scriptapp("Resolve")` gives
// the application object, or nothing when Resolve is closed or refuses.

#include <stdexcept>
#include <string>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::resolve {

class ModuleScripting {
public:
    virtual ~ModuleScripting() = default;
    virtual Resolve scriptapp(const std::string& application) = 0;
};

// The module cannot be loaded here; the text says why (for the diagnostic and the journal).
class ModuleIntrouvable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vireline::ostravel::resolve
