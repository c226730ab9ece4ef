/*
 * Runs the self-diagnostic in three passes that share one failure count: load the components, run
 * the clip checks on one file, then run the checks that depend on neither. Names of failed
 * components pass from the first stage to the second, where they hold back the checks that need
 * them. Each step catches its own exceptions, so one failure does not stop the rest. The shorter
 * overloads fill in the standard lists and end in the longest one.
 */
#include "app/diagnostic.h"

#include <algorithm>
#include <exception>
#include <ostream>

namespace vireline::app {

int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants, const std::vector<VerificationClip>& verifications,
               const std::vector<VerificationToujours>& toujours) {
    int echecs = 0;
    std::vector<std::string> en_echec;
    for (const auto& c : composants) {
        try {
            c.charger();
            out << "diagnostic OK      " << c.nom << std::endl;
        } catch (const ComposantAbsent& e) {
            // This handler must come before the general one, which would also catch
            // ComposantAbsent. The name is not added to en_echec, so clip checks that need an
            // absent component still run.
            out << "diagnostic ABSENT  " << c.nom << " : " << e.what() << std::endl;
        } catch (const std::exception& e) {
            out << "diagnostic ÉCHEC   " << c.nom << " : " << e.what() << std::endl;
            en_echec.push_back(c.nom);
            ++echecs;
        }
    }
    // The end-to-end checks run on the first file, each once the components it needs loaded (a
    // failed image reader says nothing of the transcription). A failed check counts: the exit
    // status says whether every check passed.
    auto premier =
        std::find_if(fichiers.begin(), fichiers.end(), [](const std::string& f) { return f.rfind("--", 0) != 0; });
    // The first argument that does not start with "--" is the clip; later files are ignored.
    // Without one, the clip checks are skipped silently.
    if (premier != fichiers.end()) {
        for (const auto& v : verifications) {
            std::string manquants;
            for (const auto& nom : en_echec) {
                // An empty list means the check needs every component, so any failure holds it
                // back. Two failures read "« A », « B »".
                if (v.composants.empty() ||
                    std::find(v.composants.begin(), v.composants.end(), nom) != v.composants.end())
                    manquants += (manquants.empty() ? "« " : ", « ") + nom + " »";
            }
            if (!manquants.empty()) {
                out << "diagnostic NON FAIT  " << v.nom << " : en échec plus haut : " << manquants << std::endl;
                // A check not done adds nothing to the count, because the component behind it was
                // already counted: one failed component that blocks two checks gives échecs=1.
                continue;
            }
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
            // The check runs to its end before the first line is printed, so one that throws
            // leaves only its ÉCHEC line.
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
