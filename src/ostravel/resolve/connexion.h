#pragma once
// Connecting to DaVinci Resolve: the scripting environment, the module, launching Resolve and
// waiting for it, and the open project gathered into one record. Every refusal becomes a
// ResolveConnectionError whose text is meant for the user.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "ostravel/fondation/systeme.h"
#include "ostravel/resolve/api.h"
#include "ostravel/resolve/module_scripting.h"

namespace vireline::ostravel::resolve {

class ResolveConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

extern const char* const MESSAGE_IMPORT_IMPOSSIBLE;
extern const char* const MESSAGE_CONNEXION_IMPOSSIBLE;
constexpr double ATTENTE_LANCEMENT_S = 180.0;
constexpr double PAS_ATTENTE_S = 3.0;

class Simulateur;

struct ProjectContext {
    Resolve resolve;
    ProjectManager project_manager;
    Project project;
    MediaPool media_pool;
    Timeline timeline;  // the current timeline, or nothing
    double fps = 25.0;  // that timeline's rate
};

// The environment variable that chooses the back-end: "simulateur" for the in-memory Resolve,
// "simulateur:FICHIER.json" for one whose state is kept in that file between commands (with
// VIRELINE_RESOLVE_SCENARIO naming an optional JSON scenario to start from).
inline constexpr const char* VARIABLE_BACKEND = "VIRELINE_RESOLVE";
inline constexpr const char* VARIABLE_SCENARIO = "VIRELINE_RESOLVE_SCENARIO";
inline constexpr const char* PREFIXE_SIMULATEUR_FICHIER = "simulateur:";

// What bootstrap_resolve needs from the outside world; tests replace any part.
struct Connecteur {
    fondation::Environnement env;
    // Loads the scripting module with these variables added to its environment; raises
    // ModuleIntrouvable (or any error) when it cannot.
    std::function<std::shared_ptr<ModuleScripting>(const std::map<std::string, std::string>&)> charger_module;
    // Starts Resolve; false when it cannot be started here (nothing to wait for).
    std::function<bool()> lancer;
    std::function<double()> maintenant_s;  // a steady clock
    std::function<void(double)> attendre_s;
};

// The real world: the bridge (or the simulator when VIRELINE_RESOLVE=simulateur), the
// platform's launch command, the steady clock.
Connecteur connecteur_par_defaut();
Connecteur connecteur_par_defaut(const fondation::Environnement& env);
bool simulateur_demande(const fondation::Environnement& env);
// The state file of "simulateur:FICHIER.json"; nothing for the in-memory simulator.
std::optional<std::filesystem::path> fichier_simulateur(const fondation::Environnement& env);
// The simulated Resolve of this process for `env` (one per state file): read from its state
// file when the file exists; otherwise started from the scenario of VIRELINE_RESOLVE_SCENARIO
// when there is one (so a kept state is never replaced by the scenario). Raises
// ResolveConnectionError saying why it cannot.
std::shared_ptr<Simulateur> ouvrir_simulateur(const fondation::Environnement& env);

// RESOLVE_SCRIPT_API (environment references expanded) and RESOLVE_SCRIPT_LIB from the
// platform's defaults, each only when the environment holds no value.
std::map<std::string, std::string> variables_scripting(const fondation::Environnement& env);
// "%NAME%", "$NAME" and "${NAME}" replaced by the variable's value (left as is when unset).
std::string developper_variables(const std::string& texte, const fondation::Environnement& env);
// The command that launches Resolve on this system: "open -a 'DaVinci Resolve'" on macOS,
// Resolve.exe under PROGRAMFILES on Windows when it exists; nothing elsewhere.
std::optional<std::vector<std::string>> commande_lancement(const fondation::Environnement& env);

class PontResolve;
// Starts the bridge with python3 found in `env`, the scripting `variables` and those `env`
// already holds. Raises ModuleIntrouvable saying why it cannot.
std::shared_ptr<PontResolve> ouvrir_pont(const fondation::Environnement& env,
                                         const std::map<std::string, std::string>& variables);

// The application object; raises ResolveConnectionError, also for a build older than the
// tools support (version_resolve.h).
Resolve bootstrap_resolve(bool lancer = true);
Resolve bootstrap_resolve(bool lancer, const Connecteur& connecteur);
// The same without the version check: for reading what any build is and offers.
Resolve joindre_resolve(bool lancer, const Connecteur& connecteur);

// The open project, media pool and timeline; raises ResolveConnectionError.
ProjectContext get_context(const Resolve& resolve, bool require_timeline = false);

}  // namespace vireline::ostravel::resolve
