#pragma once
// The two refusals of the repair. Their texts are meant for the user.

#include <stdexcept>

namespace vireline::ostravel::reparation {

// Atoms the files do not describe consistently.
class AtomesInvalides : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be rebuilt; the text is the reason shown to the user.
class ReparationImpossible : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vireline::ostravel::reparation
