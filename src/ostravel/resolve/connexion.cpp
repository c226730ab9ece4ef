/*
 * Gets from an environment to a usable Resolve application object, then to the open project. A
 * Connecteur supplies the outside effects (loading the module, launching, clock, sleep), built
 * either on the Python bridge or on the simulator. joindre_resolve loads the module, asks it for
 * the application and, if allowed, launches Resolve and polls until it is ready; bootstrap_resolve
 * adds the version check, and get_context then walks from the application to the project, media
 * pool and timeline. Simulators live in a process-wide table under a mutex, so successive
 * connections find the same projects.
 */
#include "ostravel/resolve/connexion.h"

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/paths.h"
#include "ostravel/resolve/pont.h"
#include "ostravel/resolve/simulateur.h"
#include "ostravel/resolve/version_resolve.h"

namespace vireline::ostravel::resolve {

namespace fs = std::filesystem;

const char* const MESSAGE_IMPORT_IMPOSSIBLE =
    "Impossible d'importer DaVinciResolveScript. Vérifie l'installation de DaVinci Resolve ou lance ce script depuis "
    "Resolve (Workspace > Scripts) plutôt qu'en standalone.";
const char* const MESSAGE_CONNEXION_IMPOSSIBLE =
    "Connexion à DaVinci Resolve impossible. Ouvre Resolve, puis vérifie Préférences > Système > Général > Script "
    "externe : « Local ».";

namespace {

// Gives the simulator the same interface as the bridge, so joindre_resolve needs no special case.
// Any application name other than "Resolve" yields an empty object, which the caller reads as not
// reached.
class ModuleSimulateur : public ModuleScripting {
public:
    explicit ModuleSimulateur(std::shared_ptr<Simulateur> sim) : simulateur_(std::move(sim)) {}
    Resolve scriptapp(const std::string& application) override {
        return application == "Resolve" ? simulateur_->scriptapp() : Resolve();
    }

private:
    std::shared_ptr<Simulateur> simulateur_;
};

// The cast matters: std::isalnum is undefined for negative values, which the bytes of accented
// letters become where char is signed.
bool nom_variable(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

bool simulateur_demande(const fondation::Environnement& env) {
    const std::string backend = env.non_vide(VARIABLE_BACKEND).value_or("");
    return backend == "simulateur" || backend.starts_with(PREFIXE_SIMULATEUR_FICHIER);
}

std::optional<fs::path> fichier_simulateur(const fondation::Environnement& env) {
    const std::string backend = env.non_vide(VARIABLE_BACKEND).value_or("");
    if (!backend.starts_with(PREFIXE_SIMULATEUR_FICHIER)) return std::nullopt;
    const std::string fichier = backend.substr(std::string_view(PREFIXE_SIMULATEUR_FICHIER).size());
    // "simulateur:" with nothing after the colon still asks for the simulator, but counts as the
    // in-memory one, like plain "simulateur".
    if (fichier.empty()) return std::nullopt;
    return fs::path(fichier);
}

std::shared_ptr<Simulateur> ouvrir_simulateur(const fondation::Environnement& env) {
    // One simulator per state file for the whole process ("" for the in-memory one), so the
    // assembly and the tools run after it share their projects, as with the real Resolve.
    static std::mutex verrou;
    static std::map<std::string, std::shared_ptr<Simulateur>> ouverts;
    // Held through loading as well as lookup, so two threads asking for the same state file cannot
    // each build a simulator for it.
    std::lock_guard lock(verrou);
    const auto fichier = fichier_simulateur(env);
    // The path is made absolute and normalised so that spellings such as "etat.json" and
    // "x/../etat.json" share one entry. This works on the text alone and depends on the current
    // directory at the time of the call.
    const std::string cle = fichier ? fs::absolute(*fichier).lexically_normal().string() : std::string();
    // An already opened simulator is returned as it stands: the scenario variable counts only on
    // the first successful opening for a key.
    if (auto it = ouverts.find(cle); it != ouverts.end()) return it->second;

    auto sim = fichier ? std::make_shared<Simulateur>(Simulateur::Options::depuis(env)) : simulateur_du_processus();
    bool repris = false;
    if (fichier) {
        try {
            repris = sim->garder_dans(*fichier);
        } catch (const std::exception& e) {
            throw ResolveConnectionError(e.what());
        }
    }
    // For the in-memory simulator `repris` stays false, so a named scenario is installed. With a
    // state file, a true result from garder_dans keeps the scenario from overwriting the resumed
    // state.
    if (auto scenario = env.non_vide(VARIABLE_SCENARIO); scenario && !repris) {
        try {
            sim->installer(fs::path(*scenario));
        } catch (const std::exception& e) {
            throw ResolveConnectionError("Scénario du simulateur Resolve inutilisable (" + *scenario +
                                         ") : " + e.what());
        }
    }
    // Recorded only once everything has succeeded; after a throw above, the table has no entry and
    // the next call tries again.
    ouverts.emplace(cle, sim);
    return sim;
}

// Scans once from left to right. Inserted values go straight to the output and are not scanned
// again, so a value holding "%X%" or "$X" stays literal and cannot cause endless expansion.
std::string developper_variables(const std::string& texte, const fondation::Environnement& env) {
    std::string out;
    for (size_t i = 0; i < texte.size();) {
        const char c = texte[i];
        if (c == '%') {
            size_t fin = texte.find('%', i + 1);
            // Requires at least one character between the signs, so "%%" is copied unchanged.
            if (fin != std::string::npos && fin > i + 1) {
                std::string nom = texte.substr(i + 1, fin - i - 1);
                if (std::all_of(nom.begin(), nom.end(), nom_variable)) {
                    if (auto v = env.variable ? env.variable(nom) : std::nullopt) {
                        out += *v;
                        i = fin + 1;
                        continue;
                    }
                }
            }
        } else if (c == '$' && i + 1 < texte.size()) {
            size_t debut = i + 1, fin;
            bool accolades = texte[debut] == '{';
            if (accolades) {
                fin = texte.find('}', debut);
                if (fin != std::string::npos) {
                    std::string nom = texte.substr(debut + 1, fin - debut - 1);
                    if (auto v = env.variable ? env.variable(nom) : std::nullopt) {
                        out += *v;
                        i = fin + 1;
                        continue;
                    }
                }
            } else {
                fin = debut;
                while (fin < texte.size() && nom_variable(texte[fin])) ++fin;
                if (fin > debut) {
                    if (auto v = env.variable ? env.variable(texte.substr(debut, fin - debut)) : std::nullopt) {
                        out += *v;
                        i = fin;
                        continue;
                    }
                }
            }
        }
        // An unresolved reference gives up only its first character, and scanning resumes just
        // after it. With A unset and B set to "x", "%A%B%" becomes "%Ax": the first "%" and "A"
        // are copied, then "%B%" is replaced.
        out += c;
        ++i;
    }
    return out;
}

std::map<std::string, std::string> variables_scripting(const fondation::Environnement& env) {
    auto [api, lib] = fondation::paths::resolve_scripting_defaults(env);
    std::map<std::string, std::string> out;
    if (!env.non_vide("RESOLVE_SCRIPT_API")) out["RESOLVE_SCRIPT_API"] = developper_variables(api, env);
    if (!env.non_vide("RESOLVE_SCRIPT_LIB")) out["RESOLVE_SCRIPT_LIB"] = lib;
    return out;
}

std::optional<std::vector<std::string>> commande_lancement(const fondation::Environnement& env) {
    if (fondation::is_macos(env.systeme)) return std::vector<std::string>{"open", "-a", "DaVinci Resolve"};
    if (fondation::is_windows(env.systeme)) {
        const std::string programmes = env.non_vide("PROGRAMFILES").value_or("C:\\Program Files");
        const std::string exe = programmes + "\\Blackmagic Design\\DaVinci Resolve\\Resolve.exe";
        std::error_code ec;
        // The error_code overload keeps an unreadable path from throwing; it then counts as
        // Resolve not being installed there, and nothing is launched.
        if (fs::is_regular_file(exe, ec)) return std::vector<std::string>{exe};
    }
    return std::nullopt;
}

std::shared_ptr<PontResolve> ouvrir_pont(const fondation::Environnement& env,
                                         const std::map<std::string, std::string>& variables) {
    auto python = trouver_python3(env);
    if (!python) throw ModuleIntrouvable("python3 introuvable : le lien avec DaVinci Resolve passe par Python 3.");
    auto script = script_pont();
    if (!script) throw ModuleIntrouvable("script du pont introuvable (data/resolve/pont_resolve.py).");
    // The helper sees the scripting variables of `env` (the process's own in real use).
    std::map<std::string, std::string> environnement = variables;
    // Non-empty values from `env` override those passed in. With the result of variables_scripting
    // the two sets complement each other, since it leaves out whatever `env` already holds.
    for (const char* nom : {"RESOLVE_SCRIPT_API", "RESOLVE_SCRIPT_LIB"})
        if (auto v = env.non_vide(nom)) environnement[nom] = *v;
    return PontResolve::ouvrir({*python, *script, environnement});
}

Connecteur connecteur_par_defaut() { return connecteur_par_defaut(fondation::Environnement::courant()); }

Connecteur connecteur_par_defaut(const fondation::Environnement& env) {
    Connecteur c;
    c.env = env;
    c.maintenant_s = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    c.attendre_s = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    if (simulateur_demande(env)) {
        // `env` is captured by copy because the connector outlives the reference it was built
        // from. The scripting variables are ignored, as the simulator has no module to locate.
        c.charger_module = [env](const std::map<std::string, std::string>&) -> std::shared_ptr<ModuleScripting> {
            return std::make_shared<ModuleSimulateur>(ouvrir_simulateur(env));
        };
        // Reaches the same cached simulator as charger_module, so opening it here is visible to
        // the module joindre_resolve already holds.
        c.lancer = [env] {
            ouvrir_simulateur(env)->definir_ouvert(true);
            return true;
        };
        return c;
    }
    c.charger_module = [env](const std::map<std::string, std::string>& variables) -> std::shared_ptr<ModuleScripting> {
        return ouvrir_pont(env, variables);
    };
    c.lancer = [env] {
        auto commande = commande_lancement(env);
        if (!commande) return false;
        try {
            // `open` hands the launch to the system and returns at once.
            fondation::RunOptions options;
            options.timeout = std::chrono::seconds(30);
            return fondation::run(*commande, options).returncode == 0;
        } catch (const std::exception&) {
            // A launch that cannot run or times out becomes false, so joindre_resolve skips its
            // wait and reports the connection message at once.
            return false;
        }
    };
    return c;
}

Resolve bootstrap_resolve(bool lancer) { return bootstrap_resolve(lancer, connecteur_par_defaut()); }

Resolve bootstrap_resolve(bool lancer, const Connecteur& c) {
    Resolve resolve = joindre_resolve(lancer, c);
    verifier_version_prise_en_charge(resolve);
    return resolve;
}

Resolve joindre_resolve(bool lancer, const Connecteur& c) {
    std::shared_ptr<ModuleScripting> module;
    try {
        module = c.charger_module(variables_scripting(c.env));
    } catch (const ResolveConnectionError&) {
        throw;
    } catch (const std::exception&) {
        throw ResolveConnectionError(MESSAGE_IMPORT_IMPOSSIBLE);
    }
    if (!module) throw ResolveConnectionError(MESSAGE_IMPORT_IMPOSSIBLE);

    Resolve resolve = module->scriptapp("Resolve");
    if (!resolve && lancer && c.lancer && c.lancer()) {
        // Resolve is starting: it answers long before it is ready; a project manager tells.
        const double debut = c.maintenant_s();
        // The limit is tested before each pause, so the last attempt may end a little after it.
        // With 180 s and steps of 3 s, that makes about 60 attempts at most.
        while (c.maintenant_s() - debut < ATTENTE_LANCEMENT_S) {
            c.attendre_s(PAS_ATTENTE_S);
            try {
                Resolve candidat = module->scriptapp("Resolve");
                if (candidat && candidat.GetProjectManager()) {
                    resolve = candidat;
                    break;
                }
            } catch (const std::exception&) {
                // not ready yet
            }
        }
    }
    if (!resolve) throw ResolveConnectionError(MESSAGE_CONNEXION_IMPOSSIBLE);
    return resolve;
}

// Each object is obtained from the previous one, so the checks follow that order and stop at the
// first one absent. A missing timeline is accepted unless `require_timeline` is set; callers must
// then test `ctx.timeline` before using it.
ProjectContext get_context(const Resolve& resolve, bool require_timeline) {
    ProjectContext ctx;
    ctx.resolve = resolve;
    ctx.project_manager = resolve.GetProjectManager();
    if (!ctx.project_manager) throw ResolveConnectionError("GetProjectManager() a renvoyé None.");
    ctx.project = ctx.project_manager.GetCurrentProject();
    if (!ctx.project) throw ResolveConnectionError("Aucun projet Resolve n'est ouvert.");
    ctx.media_pool = ctx.project.GetMediaPool();
    if (!ctx.media_pool) throw ResolveConnectionError("GetMediaPool() a renvoyé None.");
    ctx.timeline = ctx.project.GetCurrentTimeline();
    if (require_timeline && !ctx.timeline)
        throw ResolveConnectionError("Aucune timeline active. Ouvre une timeline dans la page Edit.");
    // Rejects text that gives no number as well as zero or negative rates, so `fps` can safely be
    // used as a divisor.
    auto cadence = [](const std::string& texte) -> std::optional<double> {
        auto n = Valeur(texte).nombre();
        if (n && *n > 0) return n;
        return std::nullopt;
    };
    std::optional<double> fps;
    if (ctx.timeline) fps = cadence(ctx.timeline.GetSetting("timelineFrameRate"));
    // The project's rate serves when there is no timeline or its rate was rejected: a timeline
    // reading 0 in a project at 24 gives 24. If both fail, 25 is used.
    if (!fps) fps = cadence(ctx.project.GetSetting("timelineFrameRate"));
    ctx.fps = fps.value_or(25.0);
    return ctx;
}

}  // namespace vireline::ostravel::resolve
