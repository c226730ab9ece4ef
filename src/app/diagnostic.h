#pragma once
// The self-diagnostic: load every component, print one line each, count the failures.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace vireline::app {

struct ComposantDiagnostic {
    std::string nom;
    // Raises (with a message) when the component cannot be loaded or used here.
    std::function<void()> charger;
};

// The components, in the order of the diagnostic's groups. Defined in diagnostic_composants.cpp.
std::vector<ComposantDiagnostic> composants_diagnostic();

// Runs the diagnostic; `fichiers` are the arguments after --diagnostic. Returns the exit status.
int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out);
int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants);

}  // namespace vireline::app
