/*
 * Checks how a scripting connection to DaVinci Resolve is obtained and what is then read from it.
 * bootstrap_resolve is driven through a Connecteur whose loader, launcher, clock and sleep are
 * replaced by lambdas on the fixture, so timeouts run on a fake clock. The fixture and its
 * scripted module share that clock: each simulated wait moves it forward, which decides what the
 * next ask answers. Further tests pin the values derived from a fixed environment (script paths,
 * launch command, simulator choice, version refusal). The last group takes a connected simulator
 * and checks get_context's error messages and its frame rate fallback.
 */
#include <gtest/gtest.h>

#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/simulateur.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;

// A scripting module that answers from a script of its own: nothing until `pret_a` seconds on
// the fake clock, then an application object from the simulator.
class ModuleMinute : public ModuleScripting {
public:
    // Keeps the clock by reference, so time added by the fixture's attendre_s is seen at the next
    // ask without any notification.
    ModuleMinute(Simulateur& sim, const double& horloge) : sim_(sim), horloge_(horloge) {}
    Resolve scriptapp(const std::string& application) override {
        ++demandes;
        EXPECT_EQ(application, "Resolve");
        // The first ask never throws, since demandes is already 1 there; only asks made after it
        // can fail, and only before panne_avant.
        if (demandes > 1 && panne_avant && horloge_ < *panne_avant) throw std::runtime_error("pas encore");
        // With repond_a unset the module never answers: the empty Resolve stands for an
        // application that is not reachable.
        if (!repond_a || horloge_ < *repond_a) return Resolve();
        // Readiness is recomputed on each ask, before the handle is given out. With pret_a unset
        // the application is ready as soon as it answers.
        sim_.definir_pret(!pret_a || horloge_ >= *pret_a);
        return sim_.scriptapp();
    }
    std::optional<double> repond_a;  // answers from this time on
    std::optional<double> pret_a;    // and has a project manager from this time on
    std::optional<double> panne_avant;
    int demandes = 0;

private:
    Simulateur& sim_;
    const double& horloge_;
};

class Bootstrap : public ::testing::Test {
protected:
    Simulateur sim;
    double horloge = 1000.0;
    std::vector<double> attentes;
    int lancements = 0;
    bool lancement_possible = true;
    // Holds references to sim and horloge, so it is declared after them. Tests set its times
    // before calling bootstrap_resolve.
    std::shared_ptr<ModuleMinute> module = std::make_shared<ModuleMinute>(sim, horloge);
    std::map<std::string, std::string> variables_recues;

    // The lambdas capture the fixture, so the returned Connecteur must not outlive the test. The
    // environment is fixed and carries no variables, which makes the default paths predictable.
    Connecteur connecteur() {
        Connecteur c;
        c.env = fondation::Environnement::fixe(fondation::Systeme::Autre, "/home/x");
        c.charger_module = [this](const std::map<std::string, std::string>& v) -> std::shared_ptr<ModuleScripting> {
            // Keeps what the loader was handed, so a test can check the variables passed to the
            // module.
            variables_recues = v;
            return module;
        };
        c.lancer = [this] {
            // Counted even when the launch then reports failure, so a test can tell a failed
            // attempt from no attempt.
            ++lancements;
            return lancement_possible;
        };
        c.maintenant_s = [this] { return horloge; };
        // Advances the clock instead of sleeping; without this a loop bounded by maintenant_s
        // would never reach its deadline.
        c.attendre_s = [this](double s) {
            attentes.push_back(s);
            horloge += s;
        };
        return c;
    }
};

TEST_F(Bootstrap, ARunningResolveAnswersAtOnce) {
    // The clock starts at 1000, so a time of 0 is already past and the first ask succeeds.
    module->repond_a = 0;
    Resolve r = bootstrap_resolve(true, connecteur());
    ASSERT_TRUE(r);
    EXPECT_EQ(lancements, 0);
    EXPECT_TRUE(attentes.empty());
    EXPECT_EQ(variables_recues.at("RESOLVE_SCRIPT_API"), "/opt/resolve/Developer/Scripting");
    EXPECT_EQ(variables_recues.at("RESOLVE_SCRIPT_LIB"), "/opt/resolve/libs/Fusion/fusionscript.so");
}

TEST_F(Bootstrap, ALaunchThatNeverAnswersGivesUpAfter180Seconds) {
    try {
        bootstrap_resolve(true, connecteur());
        FAIL() << "pas d'erreur";
    } catch (const ResolveConnectionError& e) {
        EXPECT_STREQ(e.what(), MESSAGE_CONNEXION_IMPOSSIBLE);
        // The text is spelled out besides the constant, so a change to the wording alone still
        // fails here.
        EXPECT_STREQ(e.what(),
                     "Connexion à DaVinci Resolve impossible. Ouvre Resolve, puis vérifie Préférences > Système > "
                     "Général > Script externe : « Local ».");
    }
    EXPECT_EQ(lancements, 1);
    EXPECT_EQ(attentes.size(), 60u);  // every 3 s during 180 s
    for (double a : attentes) EXPECT_DOUBLE_EQ(a, 3.0);
    EXPECT_DOUBLE_EQ(horloge - 1000.0, 180.0);
    EXPECT_EQ(module->demandes, 61);  // the first ask, then one per wait
}

TEST_F(Bootstrap, WaitsUntilResolveHasAProjectManager) {
    // With one ask every 3 s, those at 1003, 1006 and 1009 throw, 1012 to 1027 get an empty
    // handle, and 1030 to 1042 get an application without a project manager. The ask at 1045 is
    // the first to satisfy bootstrap_resolve, so exceptions and half-ready answers must both count
    // as "keep waiting".
    module->repond_a = 1000 + 30;     // the application answers 30 s after the launch ...
    module->pret_a = 1000 + 45;       // ... but is ready only at 45 s
    module->panne_avant = 1000 + 10;  // and the first asks after the launch fail outright
    Resolve r = bootstrap_resolve(true, connecteur());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r.GetProjectManager());
    EXPECT_DOUBLE_EQ(horloge - 1000.0, 45.0);
}

TEST_F(Bootstrap, NoLaunchWhenNotAllowedOrNotPossible) {
    EXPECT_THROW(bootstrap_resolve(false, connecteur()), ResolveConnectionError);
    EXPECT_EQ(lancements, 0);
    lancement_possible = false;  // not macOS nor Windows: nothing to wait for
    EXPECT_THROW(bootstrap_resolve(true, connecteur()), ResolveConnectionError);
    // The count is cumulative: the forbidden case added nothing, the failed launch added one.
    EXPECT_EQ(lancements, 1);
    EXPECT_TRUE(attentes.empty());
}

TEST_F(Bootstrap, AModuleThatCannotBeLoadedGivesTheImportMessage) {
    Connecteur c = connecteur();
    // The loader's own exception must come out as a ResolveConnectionError with advice for the
    // user, not with the Python text.
    c.charger_module = [](const std::map<std::string, std::string>&) -> std::shared_ptr<ModuleScripting> {
        throw ModuleIntrouvable("ModuleNotFoundError: No module named 'DaVinciResolveScript'");
    };
    try {
        bootstrap_resolve(true, c);
        FAIL() << "pas d'erreur";
    } catch (const ResolveConnectionError& e) {
        EXPECT_STREQ(e.what(),
                     "Impossible d'importer DaVinciResolveScript. Vérifie l'installation de DaVinci Resolve ou lance "
                     "ce script depuis Resolve (Workspace > Scripts) plutôt qu'en standalone.");
    }
}

TEST(VariablesScripting, DefaultsOnlyWhereTheEnvironmentHasNone) {
    auto env =
        fondation::Environnement::fixe(fondation::Systeme::MacOS, "/Users/x", {{"RESOLVE_SCRIPT_API", "/custom/api"}});
    auto v = variables_scripting(env);
    // A variable the user already set is left out of the map, which holds only the defaults to
    // add.
    EXPECT_EQ(v.count("RESOLVE_SCRIPT_API"), 0u);
    EXPECT_EQ(v.at("RESOLVE_SCRIPT_LIB"),
              "/Applications/DaVinci Resolve/DaVinci Resolve.app/Contents/Libraries/Fusion/fusionscript.so");

    auto windows =
        fondation::Environnement::fixe(fondation::Systeme::Windows, "C:\\Users\\x", {{"PROGRAMDATA", "D:\\Data"}});
    // The base folder comes from PROGRAMDATA, here on D:, rather than from a fixed drive.
    EXPECT_EQ(variables_scripting(windows).at("RESOLVE_SCRIPT_API"),
              "D:\\Data\\Blackmagic Design\\DaVinci Resolve\\Support\\Developer\\Scripting");
}

TEST(VariablesScripting, EnvironmentReferencesAreExpanded) {
    auto env = fondation::Environnement::fixe(fondation::Systeme::Autre, "/home/x", {{"A", "/alpha"}, {"B_2", "beta"}});
    // Three spellings are expanded: %A%, $B_2 (digits and underscore belong to the name) and ${A}.
    // Since A begins with a slash, "/${A}" gives "//alpha".
    EXPECT_EQ(developper_variables("%A%\\x\\$B_2/${A}/z", env), "/alpha\\x\\beta//alpha/z");
    // Unknown names stay as written, and so does a lone percent sign.
    EXPECT_EQ(developper_variables("%INCONNUE%/$RIEN/100%", env), "%INCONNUE%/$RIEN/100%");
}

TEST(CommandeLancement, PerSystem) {
    auto mac = commande_lancement(fondation::Environnement::fixe(fondation::Systeme::MacOS, "/Users/x"));
    ASSERT_TRUE(mac);
    EXPECT_EQ(*mac, (std::vector<std::string>{"open", "-a", "DaVinci Resolve"}));
    EXPECT_FALSE(commande_lancement(fondation::Environnement::fixe(fondation::Systeme::Autre, "/home/x")));

    vireline::test::TempDir programmes;
    auto windows = fondation::Environnement::fixe(fondation::Systeme::Windows, "C:\\Users\\x",
                                                  {{"PROGRAMFILES", programmes.path().string()}});
    EXPECT_FALSE(commande_lancement(windows));  // Resolve.exe absent: nothing at once
    const std::string exe = programmes.path().string() + "\\Blackmagic Design\\DaVinci Resolve\\Resolve.exe";
    vireline::test::write_file(exe, "MZ");
    // The same environment now gives a command: the file's existence is looked up at each call.
    auto lancement = commande_lancement(windows);
    ASSERT_TRUE(lancement);
    // The path stays a single argument despite its spaces.
    EXPECT_EQ(*lancement, std::vector<std::string>{exe});
}

TEST(BackendChoice, SimulatorOnlyWhenTheVariableSaysSo) {
    EXPECT_TRUE(simulateur_demande(
        fondation::Environnement::fixe(fondation::Systeme::Autre, "/h", {{"VIRELINE_RESOLVE", "simulateur"}})));
    EXPECT_FALSE(simulateur_demande(fondation::Environnement::fixe(fondation::Systeme::Autre, "/h")));
    EXPECT_FALSE(simulateur_demande(
        fondation::Environnement::fixe(fondation::Systeme::Autre, "/h", {{"VIRELINE_RESOLVE", "autre"}})));
    // The simulator mode connects without python or Resolve and keeps its state between connections.
    Connecteur c = connecteur_par_defaut(
        fondation::Environnement::fixe(fondation::Systeme::Autre, "/h", {{"VIRELINE_RESOLVE", "simulateur"}}));
    Resolve premier = bootstrap_resolve(true, c);
    ASSERT_TRUE(premier);
    ASSERT_TRUE(premier.GetProjectManager().CreateProject("Démo partagée"));
    // A second connection through the same connector finds the project created through the first
    // one still current.
    Resolve second = bootstrap_resolve(true, c);
    EXPECT_EQ(second.GetProjectManager().GetCurrentProject().GetName(), "Démo partagée");
}

// Builds below 18.5 are refused at connection, naming the version; the check itself still
// reaches them to say what they are.
TEST(BackendChoice, ABuildBelowTheOldestSupportedIsRefusedByName) {
    struct Cas {
        std::string version;
        bool refusee;
    };
    // The major number decides first: 21.1 passes although its minor is below 5, while 18.1.4
    // fails on the minor.
    for (const Cas& c : std::vector<Cas>{{"17.4.6", true}, {"18.1.4", true}, {"18.5", false}, {"21.1", false}}) {
        SCOPED_TRACE(c.version);
        vireline::test::TempDir dossier;
        // Each version gets its own state file in a new folder, so no case sees another's state.
        Connecteur con = connecteur_par_defaut(
            fondation::Environnement::fixe(fondation::Systeme::Autre, "/h",
                                           {{"VIRELINE_RESOLVE", "simulateur:" + (dossier / "etat.json").string()},
                                            {"VIRELINE_RESOLVE_VERSION", c.version}}));
        std::string message;
        try {
            bootstrap_resolve(false, con);
        } catch (const ResolveConnectionError& e) {
            message = e.what();
        }
        // An empty message means the connection was accepted.
        EXPECT_EQ(!message.empty(), c.refusee) << message;
        if (c.refusee) {
            EXPECT_NE(message.find("DaVinci Resolve " + c.version + " n'est pas pris en charge"), std::string::npos);
            EXPECT_NE(message.find("18.5 ou une plus récente"), std::string::npos);
        }
        EXPECT_TRUE(joindre_resolve(false, con));
    }
}

// --- get_context ---------------------------------------------------------------------------

class Contexte : public ::testing::Test {
protected:
    Simulateur sim;
    Resolve resolve = sim.scriptapp();

    // Returns an empty string when get_context succeeds, so comparing with "" asserts that nothing
    // was thrown.
    std::string erreur(bool require_timeline) {
        try {
            get_context(resolve, require_timeline);
        } catch (const ResolveConnectionError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(Contexte, EachMissingStepHasItsMessage) {
    EXPECT_EQ(erreur(true), "Aucune timeline active. Ouvre une timeline dans la page Edit.");
    EXPECT_EQ(erreur(false), "");
    // From here each fault is added on top of the earlier ones, and the message moves to the outer
    // step: pool, then project, then project manager. This pins the order in which get_context
    // checks them.
    sim.refuser("GetMediaPool");
    EXPECT_EQ(erreur(false), "GetMediaPool() a renvoyé None.");
    sim.fermer_projet();
    EXPECT_EQ(erreur(false), "Aucun projet Resolve n'est ouvert.");
    sim.definir_pret(false);
    EXPECT_EQ(erreur(false), "GetProjectManager() a renvoyé None.");
}

TEST_F(Contexte, GathersTheOpenProject) {
    Project p = resolve.GetProjectManager().GetCurrentProject();
    ASSERT_TRUE(p.SetSetting("timelineFrameRate", "50"));
    Timeline t = p.GetMediaPool().CreateEmptyTimeline("Montage");
    ASSERT_TRUE(p.SetCurrentTimeline(t));
    ProjectContext ctx = get_context(resolve, true);
    EXPECT_TRUE(ctx.resolve && ctx.project_manager && ctx.project && ctx.media_pool && ctx.timeline);
    EXPECT_EQ(ctx.project.GetName(), "Untitled Project");
    EXPECT_EQ(ctx.timeline.GetName(), "Montage");
    EXPECT_DOUBLE_EQ(ctx.fps, 50.0);
}

TEST_F(Contexte, RateFallsBackFromTimelineToProjectTo25) {
    struct Cas {
        std::optional<std::string> timeline;  // nothing: no timeline at all
        std::string projet;
        double attendu;
    };
    // An empty or non-numeric timeline rate falls to the project's: "abc" with "48" gives 48. When
    // the project's is unusable too, as with "x", the result is 25.
    const Cas cas[] = {
        {"29.97", "24", 29.97},     {"", "50", 50.0}, {"abc", "48", 48.0},
        {std::nullopt, "60", 60.0}, {"", "", 25.0},   {std::nullopt, "x", 25.0},
    };
    for (const auto& c : cas) {
        // A fresh simulator for each case keeps forced answers and the current timeline from
        // leaking into the next.
        Simulateur s;
        Resolve r = s.scriptapp();
        Project p = r.GetProjectManager().GetCurrentProject();
        if (c.timeline) p.SetCurrentTimeline(p.GetMediaPool().CreateEmptyTimeline("T"));
        // Given a value, refuser makes the call answer with it, which lets the case feed texts
        // such as "abc" straight to the rate parsing.
        s.refuser("Timeline.GetSetting", c.timeline.value_or(""));
        s.refuser("Project.GetSetting", c.projet);
        ProjectContext ctx = get_context(r);
        // Cases without a timeline must still return a context, with an empty timeline handle.
        EXPECT_EQ(static_cast<bool>(ctx.timeline), c.timeline.has_value());
        EXPECT_DOUBLE_EQ(ctx.fps, c.attendu) << c.timeline.value_or("(aucune)") << " / " << c.projet;
    }
}

}  // namespace
}  // namespace vireline::ostravel::resolve
