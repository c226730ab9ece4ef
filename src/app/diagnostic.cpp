#include "app/diagnostic.h"

#include <exception>
#include <ostream>

namespace vireline::app {

int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants) {
    int echecs = 0;
    for (const auto& c : composants) {
        try {
            c.charger();
            out << "diagnostic OK      " << c.nom << std::endl;
        } catch (const std::exception& e) {
            out << "diagnostic ÉCHEC   " << c.nom << " : " << e.what() << std::endl;
            ++echecs;
        }
    }
    // The end-to-end checks on a clip (transcription, faces) and the conference model check
    // join here with the features they exercise.
    (void)fichiers;
    out << "diagnostic échecs=" << echecs << std::endl;
    return echecs == 0 ? 0 : 1;
}

int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out) {
    return diagnostic(fichiers, out, composants_diagnostic());
}

}  // namespace vireline::app
