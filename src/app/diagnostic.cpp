#include "app/diagnostic.h"

#include <algorithm>
#include <exception>
#include <ostream>

namespace vireline::app {

int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants, const std::vector<VerificationClip>& verifications,
               const std::vector<VerificationToujours>& toujours) {
    int echecs = 0;
    for (const auto& c : composants) {
        try {
            c.charger();
            out << "diagnostic OK      " << c.nom << std::endl;
        } catch (const ComposantAbsent& e) {
            out << "diagnostic ABSENT  " << c.nom << " : " << e.what() << std::endl;
        } catch (const std::exception& e) {
            out << "diagnostic ÉCHEC   " << c.nom << " : " << e.what() << std::endl;
            ++echecs;
        }
    }
    // The end-to-end checks run on the first file, only when every component loaded. A failed
    // check counts: the exit status says whether every check passed.
    auto premier =
        std::find_if(fichiers.begin(), fichiers.end(), [](const std::string& f) { return f.rfind("--", 0) != 0; });
    if (premier != fichiers.end() && echecs == 0) {
        for (const auto& v : verifications) {
            try {
                const std::string ligne = v.verifier(*premier);
                out << "diagnostic " << ligne << std::endl;
            } catch (const std::exception& e) {
                out << "diagnostic ÉCHEC   " << v.nom << " : " << e.what() << std::endl;
                ++echecs;
            }
        }
    }
    for (const auto& v : toujours) {
        try {
            for (const auto& ligne : v.verifier()) out << "diagnostic " << ligne << std::endl;
        } catch (const std::exception& e) {
            out << "diagnostic ÉCHEC   " << v.nom << " : " << e.what() << std::endl;
            ++echecs;
        }
    }
    out << "diagnostic échecs=" << echecs << std::endl;
    return echecs == 0 ? 0 : 1;
}

// The overloads that take components or checks leave out the other checks (the tests' seams).
int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants, const std::vector<VerificationClip>& verifications) {
    return diagnostic(fichiers, out, composants, verifications, {});
}

int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants) {
    return diagnostic(fichiers, out, composants, verifications_clip(), {});
}

int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out) {
    return diagnostic(fichiers, out, composants_diagnostic(), verifications_clip(), verifications_toujours());
}

}  // namespace vireline::app
