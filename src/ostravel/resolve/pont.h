#pragma once
// The bridge to the real DaVinci Resolve. Resolve's scripting module is Python, so vireline
// runs a small helper (data/resolve/pont_resolve.py) with python3; the helper imports
// DaVinciResolveScript and serves calls over its standard input and output as JSON lines,
// objects travelling as numbered handles. Each object handed out keeps the helper alive; when
// the last one goes the helper's input is closed and it ends (it also ends by itself when
// this process disappears).

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ostravel/fondation/systeme.h"
#include "ostravel/resolve/module_scripting.h"

namespace vireline::ostravel::resolve {

// python3 on the search path, else in the usual folders; nothing when absent.
std::optional<std::filesystem::path> trouver_python3(const fondation::Environnement& env);
// The helper script: beside the executable (data/resolve/, ../share/vireline/data/resolve/,
// ../Resources/data/resolve/ in a macOS bundle), else in the source tree of this build.
std::optional<std::filesystem::path> script_pont();

struct OptionsPont {
    std::filesystem::path python;
    std::filesystem::path script;
    std::map<std::string, std::string> environnement;  // added to the helper's environment
    std::chrono::milliseconds delai_demarrage{60000};  // for the import of the module
};

class SessionPont;

class PontResolve : public ModuleScripting {
public:
    // Starts the helper and waits for it to load the module. Raises ModuleIntrouvable with
    // the helper's reason when the module cannot be imported, std::runtime_error when the
    // helper cannot run.
    static std::shared_ptr<PontResolve> ouvrir(const OptionsPont& options);

    Resolve scriptapp(const std::string& application) override;

    // Process id of the helper, and the number of objects its table holds (for checks).
    int pid() const;
    long poignees_vivantes();
    // The path of the module the helper imported.
    std::string chemin_module() const;

    explicit PontResolve(std::shared_ptr<SessionPont> session);

private:
    std::shared_ptr<SessionPont> session_;
};

}  // namespace vireline::ostravel::resolve
