#pragma once
// The self-diagnostic: load every component, print one line each, count the failures.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vireline::ostravel::vision {
class LecteurImages;
}

namespace vireline::ostravel::resolve {
struct BilanResolve;
}

namespace vireline::app {

// Raised by a component that this system lacks and whose work goes on without it (its values
// stay neutral): "diagnostic ABSENT  {nom} : {why}", not counted as a failure.
struct ComposantAbsent : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ComposantDiagnostic {
    std::string nom;
    // Raises (with a message) when the component cannot be loaded or used here; ComposantAbsent
    // when it is missing on this system by design.
    std::function<void()> charger;
};

// The body-pose and eye-landmark reading of `lecteur`: raises ComposantAbsent, saying what the
// analysis counts instead, when there is no reader or it lacks either.
void verifier_pose_et_reperes(const std::shared_ptr<ostravel::vision::LecteurImages>& lecteur);

inline constexpr const char* COMPOSANT_OUTILS = "outils ffmpeg et ffprobe";
inline constexpr const char* COMPOSANT_VISAGES = "visages (détection et empreintes)";

// The components, in the order of the diagnostic's groups. Defined in diagnostic_composants.cpp.
std::vector<ComposantDiagnostic> composants_diagnostic();

// An end-to-end check run on the first file given after --diagnostic, once the components it
// needs loaded; otherwise "diagnostic NON FAIT  {nom} : …" says which failed.
struct VerificationClip {
    VerificationClip() = default;
    VerificationClip(std::string nom_, std::function<std::string(const std::string& fichier)> verifier_,
                     std::vector<std::string> composants_ = {})
        : nom(std::move(nom_)), verifier(std::move(verifier_)), composants(std::move(composants_)) {}

    std::string nom;  // as in "diagnostic ÉCHEC   {nom} : {error}"
    // Returns the line to print (without the "diagnostic " prefix); raises on failure.
    std::function<std::string(const std::string& fichier)> verifier;
    // Names of the components it needs; empty: every component.
    std::vector<std::string> composants;
};

// The checks, in order (transcription, then faces). Defined in diagnostic_verifications.cpp.
std::vector<VerificationClip> verifications_clip();

// A check run whatever the components gave (the conference model needs none of them).
struct VerificationToujours {
    std::string nom;  // as in "diagnostic ÉCHEC   {nom} : {error}"
    // Returns the lines to print (without the "diagnostic " prefix); raises on failure.
    std::function<std::vector<std::string>()> verifier;
};

// The conference model in `fichier`: "conférence : modèle livré, {n} mesures, {class of an
// all-zero row}", then where it was read and what it was trained on. Raises (French) when
// the file is missing or invalid. Defined in diagnostic_conference.cpp.
std::vector<std::string> verifier_modele_conference(const std::filesystem::path& fichier);

// The checks run always, after the clip checks: the shipped conference model.
std::vector<VerificationToujours> verifications_toujours();

// `vireline --diagnostic resolve [--essai]`: the running Resolve's version, product and
// scripting, and what each tool can do on it (resolve/compatibilite.h), through read-only calls;
// with --essai also a scratch project made and deleted. Exit status 0 when Resolve answers and
// its build is supported. Defined in diagnostic_resolve.cpp.
ostravel::resolve::BilanResolve bilan_resolve(bool essai = false);
int diagnostic_resolve(const std::vector<std::string>& arguments, std::ostream& out);

// Runs the diagnostic; `fichiers` are the arguments after --diagnostic. Returns the exit status.
int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out);
int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants);
int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants, const std::vector<VerificationClip>& verifications);
int diagnostic(const std::vector<std::string>& fichiers, std::ostream& out,
               const std::vector<ComposantDiagnostic>& composants, const std::vector<VerificationClip>& verifications,
               const std::vector<VerificationToujours>& toujours);

}  // namespace vireline::app
