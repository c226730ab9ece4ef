// The bridge end to end: the real helper script, run by python3, drives a stand-in
// DaVinciResolveScript module written here, through the C++ object model.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "ostravel/fondation/processus.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/diagnostic_lien.h"
#include "ostravel/resolve/images.h"
#include "ostravel/resolve/pont.h"
#include "ostravel/resolve/simulateur.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;

// The module's answers are chosen for the tests below. FPS and GetStart are floats, so the C++
// side has to convert them; a record whose endFrame is 100 or more is answered by None; wrong
// argument types raise TypeError, so a badly converted value cannot pass unseen. Resolve also
// carries a lower-case attribute, a text attribute and an underscore method, which serve the
// refusal tests.
const char* const MODULE_TEMOIN = R"PY(
"""Stand-in for Resolve's scripting module: records calls and answers as Resolve would."""
import os

CALLS = []


def describe(value):
    if isinstance(value, dict):
        return "dict{" + ",".join("%s:%s" % (k, describe(v)) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "list[" + ",".join(describe(v) for v in value) + "]"
    if value is None:
        return "None"
    return type(value).__name__


class MediaPoolItem:
    def __init__(self, path):
        self.path = path

    def GetClipProperty(self, key=None):
        props = {"File Path": self.path, "Clip Name": os.path.basename(self.path), "FPS": 50.0,
                 "Frames": "100", "Start": "10:00:00:00"}
        return props if key is None else props.get(key, "")


class TimelineItem:
    def __init__(self, record):
        self.record = record

    def GetMediaPoolItem(self):
        return self.record["mediaPoolItem"]

    def GetSourceStartFrame(self):
        return self.record["startFrame"]

    def GetStart(self):
        return float(self.record.get("recordFrame", 90000))


class MediaPool:
    def ImportMedia(self, paths):
        CALLS.append("ImportMedia")
        if not isinstance(paths, list):
            raise TypeError("ImportMedia attend une liste")
        return [MediaPoolItem(p) for p in paths]

    def AppendToTimeline(self, records):
        CALLS.append("AppendToTimeline")
        answer = []
        for r in records:
            if not isinstance(r, dict) or not isinstance(r.get("mediaPoolItem"), MediaPoolItem):
                raise TypeError("enregistrement invalide")
            answer.append(TimelineItem(r) if r.get("endFrame", 0) < 100 else None)
        return answer


class Project:
    def __init__(self):
        self.pool = MediaPool()
        self.settings = {"timelineFrameRate": "25"}

    def GetName(self):
        return "Projet témoin"

    def GetMediaPool(self):
        return self.pool

    def GetCurrentTimeline(self):
        return None

    def GetSetting(self, name):
        return self.settings.get(name, "")


class ProjectManager:
    def __init__(self):
        self.project = Project()

    def GetCurrentProject(self):
        return self.project


class Resolve:
    EXPORT_DRT = 3
    lower_case_value = 5
    NotCallable = "texte"

    def __init__(self):
        self.pm = ProjectManager()

    def GetProjectManager(self):
        return self.pm

    def Echo(self, value):
        return value

    def Describe(self, value):
        return describe(value)

    def Fail(self):
        raise RuntimeError("panne simulée dans Resolve")

    def Calls(self):
        return list(CALLS)

    def _hidden(self):
        return "secret"


_APP = Resolve()


def scriptapp(name):
    CALLS.append("scriptapp:" + name)
    return _APP if name == "Resolve" else None
)PY";

// A scripting folder holding the stand-in module under "Modules".
fs::path dossier_scripting(const fs::path& racine) {
    // The bridge is given the root through RESOLVE_SCRIPT_API and finds the module in its
    // "Modules" subfolder, so the layout matters as much as the file name.
    vireline::test::write_file(racine / "Modules" / "DaVinciResolveScript.py", MODULE_TEMOIN);
    return racine;
}

fs::path python3() {
    // Looks in the real environment of the process. A missing interpreter stops the test with a
    // clear message instead of an empty path passed on to the bridge.
    auto p = trouver_python3(fondation::Environnement::courant());
    if (!p) throw std::runtime_error("python3 absent");
    return *p;
}

fs::path script() {
    auto s = script_pont();
    if (!s) throw std::runtime_error("pont_resolve.py absent");
    return *s;
}

std::shared_ptr<PontResolve> ouvrir(const fs::path& api) {
    return PontResolve::ouvrir({python3(), script(), {{"RESOLVE_SCRIPT_API", api.string()}}});
}

// Polls until the process is gone or the delay runs out, and answers false in the second case. A
// helper needs a moment to end, so a single check right after the event could fail by chance.
bool disparait(pid_t pid, std::chrono::milliseconds delai = std::chrono::milliseconds(5000)) {
    return vireline::test::wait_until([&] { return !vireline::test::process_alive(pid); }, delai);
}

// When this test binary is started again with VIRELINE_TEST_ROLE_PONT, it plays the
// application that holds a bridge and then ends without any cleaning up.
const bool ROLE_PARENT = [] {
    // This initialiser runs before main, hence before gtest. Unless both variables are set it
    // returns false and the binary goes on as an ordinary test run; with them, each path ends in
    // _exit and no test starts.
    const char* role = std::getenv("VIRELINE_TEST_ROLE_PONT");
    const char* api = std::getenv("VIRELINE_TEST_SCRIPTING");
    if (!role || !api) return false;
    auto pont = ouvrir(api);
    Resolve resolve = pont->scriptapp("Resolve");
    if (!resolve) _exit(2);
    if (std::string(role) == "pont_mort") {
        // The helper dies under us; the next call must fail with words, not end this process
        // with SIGPIPE (which this process does not ignore).
        ::kill(pont->pid(), SIGKILL);
        ::usleep(200000);
        // Two calls, because the two messages differ: the first call discovers the broken link,
        // and the second finds a bridge already known to be stopped. The parent test looks for
        // both texts.
        for (int essai = 0; essai < 2; ++essai) {
            try {
                resolve.GetProjectManager();
                std::printf("pas d'erreur\n");
            } catch (const ErreurScripting& e) {
                std::printf("erreur : %s\n", e.what());
            }
        }
        // _exit does not flush stdio, and output to a pipe is buffered, so without this the parent
        // would read nothing.
        std::fflush(stdout);
        _exit(0);
    }
    if (std::string(role) == "orphelin") {
        // A grandchild keeps the helper's input open: only the parent check can end it.
        pid_t petit = ::fork();
        // The child inherits copies of the open descriptors, including the one that writes to the
        // helper. While it sleeps, the helper gets no end of file even though the application has
        // gone.
        if (petit == 0) {
            ::sleep(30);
            _exit(0);
        }
        // The second number lets the test kill the grandchild itself; the other roles print only
        // the helper's.
        std::printf("%d %d\n", pont->pid(), petit);
    } else {
        std::printf("%d\n", pont->pid());
    }
    std::fflush(stdout);
    if (std::string(role) == "tue") ::pause();  // until killed
    _exit(0);                                   // no destructor runs: the bridge is abandoned as by a crash
}();

class Pont : public ::testing::Test {
protected:
    // The order of these members matters: the folder exists before the module is written into it,
    // the module before the bridge starts, and the bridge before the first call. Destruction runs
    // the other way, so the folder is removed last.
    vireline::test::TempDir dir;
    fs::path api = dossier_scripting(dir.path());
    std::shared_ptr<PontResolve> pont = ouvrir(api);
    Resolve resolve = pont->scriptapp("Resolve");
};

TEST_F(Pont, TheObjectModelDrivesTheModuleThroughHandles) {
    EXPECT_EQ(fs::path(pont->chemin_module()), api / "Modules" / "DaVinciResolveScript.py");
    ASSERT_TRUE(resolve);
    // The module answers None to any name but "Resolve", and None becomes an empty handle rather
    // than an error.
    EXPECT_FALSE(pont->scriptapp("Fusion"));
    Project projet = resolve.GetProjectManager().GetCurrentProject();
    EXPECT_EQ(projet.GetName(), "Projet témoin");
    MediaPool pool = projet.GetMediaPool();
    auto items = pool.ImportMedia({"/rushes/A001.mov", "/rushes/A002.mov"});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].GetClipProperty("Clip Name"), "A002.mov");
    EXPECT_DOUBLE_EQ(source_fps(items[0], 25.0), 50.0);  // a real number from Resolve
    EXPECT_EQ(items[0].GetClipProperty("Start"), "10:00:00:00");

    // Records carry item handles inside dictionaries; a refused record comes back as nothing.
    AppendRecord bon{items[0], 0, 50, 1, 1, 90012};
    AppendRecord hors{items[1], 0, 100, {}, {}, {}};
    auto placed = pool.AppendToTimeline({bon, hors, bon});
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_TRUE(placed[0]);
    EXPECT_FALSE(placed[1]);
    EXPECT_TRUE(placed[2]);
    EXPECT_EQ(placed[0].GetSourceStartFrame(), 0);
    // Python answers the float 90012.0, which the object model gives back as an integer.
    EXPECT_EQ(placed[0].GetStart(), 90012);
    EXPECT_EQ(placed[0].GetMediaPoolItem().GetClipProperty("File Path"), "/rushes/A001.mov");
    try {
        // The raw append above left the refusal as an empty handle in the list; this helper turns
        // it into an exception that names what was being placed.
        append_verifie(pool, Timeline(), {bon, hors}, "les plans du témoin");
        FAIL() << "pas d'erreur";
    } catch (const ResolveConnectionError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("AppendToTimeline a refusé les plans du témoin. Causes", 0), 0u);
    }
    // The calls reached the module, in order.
    auto appels = resolve.appeler("Calls");
    std::vector<std::string> noms;
    for (const auto& a : appels.comme_liste()) noms.push_back(a.texte());
    // The second AppendToTimeline is the one made by append_verifie. It appears once, so a refused
    // record is not sent again.
    EXPECT_EQ(noms, (std::vector<std::string>{"scriptapp:Resolve", "scriptapp:Fusion", "ImportMedia",
                                              "AppendToTimeline", "AppendToTimeline"}));
}

TEST_F(Pont, ValuesCrossBothWays) {
    MediaPoolItem item = resolve.GetProjectManager().GetCurrentProject().GetMediaPool().ImportMedia({"/x/é.mov"})[0];
    Dict interieur;
    interieur[Cle("item")] = Valeur(item.objet());
    interieur[Cle("vide")] = Liste{};
    Dict d;
    // One value of each kind. The shift gives 2 to the power 40, which does not fit in 32 bits,
    // and true has to arrive as a bool, not as an int.
    d[Cle("liste")] = Liste{1, 2.5, Valeur(), true, "é", Valeur(std::int64_t{1} << 40)};
    d[Cle(std::int64_t{7})] = interieur;
    // The key 7 must reach Python as an integer and the pool item as the real object, not as a
    // description of it. The expected text also fixes the order of the keys, with the integer
    // before the text.
    EXPECT_EQ(resolve.appeler("Describe", {d}).texte(),
              "dict{7:dict{item:MediaPoolItem,vide:list[]},liste:list[int,float,None,bool,str,int]}");
    Valeur retour = resolve.appeler("Echo", {d});
    ASSERT_TRUE(retour.est_dict());
    EXPECT_EQ(retour["liste"], d[Cle("liste")]);
    const Valeur& sept = retour.comme_dict().at(Cle(std::int64_t{7}));
    // The handle that comes back still works: the next call reaches the same Python item and reads
    // its path.
    MediaPoolItem revenu = objet_de<MediaPoolItem>(sept["item"]);
    ASSERT_TRUE(revenu);
    EXPECT_EQ(revenu.GetClipProperty("File Path"), "/x/é.mov");
    EXPECT_TRUE(resolve.appeler("Echo", {Valeur()}).est_rien());
    // A single list argument is wrapped, or it would spread into two arguments.
    Valeur rien_deux_fois = resolve.appeler("Echo", Liste{Valeur(Liste{Valeur(), Valeur()})});
    EXPECT_EQ(rien_deux_fois, Valeur(Liste{Valeur(), Valeur()}));
}

TEST_F(Pont, ErrorsComeBackAsTextAndTheBridgeGoesOn) {
    try {
        resolve.appeler("Fail");
        FAIL() << "pas d'erreur";
    } catch (const MethodeAbsente&) {
        // A method that exists and raises must not be reported as a missing one, because callers
        // use that error to detect what a build lacks.
        FAIL() << "mauvais genre d'erreur";
    } catch (const ErreurScripting& e) {
        EXPECT_STREQ(e.what(), "RuntimeError: panne simulée dans Resolve");
    }
    EXPECT_THROW(resolve.appeler("GetNothingAtAll"), MethodeAbsente);
    // Presence is read from dir(): public names only, constants included.
    const auto noms = resolve.dir();
    for (const char* present : {"GetProjectManager", "Echo", "EXPORT_DRT"})
        EXPECT_NE(std::find(noms.begin(), noms.end(), present), noms.end()) << present;
    EXPECT_EQ(std::find(noms.begin(), noms.end(), "_hidden"), noms.end());
    EXPECT_TRUE(resolve.offre("GetProjectManager"));
    EXPECT_FALSE(resolve.offre("GetNothingAtAll"));
    // The attribute exists but holds a text, so it counts as an absent method.
    EXPECT_THROW(resolve.appeler("NotCallable"), MethodeAbsente);
    // These names are refused for their form, with an error distinct from that of a missing
    // method. "__class__" and "_hidden" do exist on the Python object, so a plain lookup would
    // have found them.
    for (const char* refuse : {"_hidden", "__class__", "__init__", "Echo.__globals__", "Fail; import os", ""}) {
        try {
            resolve.appeler(refuse);
            FAIL() << refuse;
        } catch (const MethodeAbsente&) {
            FAIL() << "refus attendu pour " << refuse;
        } catch (const ErreurScripting& e) {
            EXPECT_NE(std::string(e.what()).find("nom de méthode refusé"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(resolve.EXPORT_DRT(), Valeur(3));
    // Both names exist in the module: one has a lower-case name and the other is a method. Neither
    // is accepted as a constant, unlike EXPORT_DRT.
    EXPECT_THROW(resolve.objet()->constante("lower_case_value"), ErreurScripting);
    EXPECT_THROW(resolve.objet()->constante("GetProjectManager"), ErreurScripting);
    EXPECT_THROW(resolve.appeler("Echo"), ErreurScripting);  // a TypeError inside Python
    try {
        // The bytes FF and FE never occur in UTF-8. A file path may contain them, so the error has
        // to be readable.
        resolve.appeler("Echo", {std::string("/rushes/\xff\xfe.mov")});
        FAIL() << "pas d'erreur";
    } catch (const ErreurScripting& e) {
        EXPECT_NE(std::string(e.what()).find("non UTF-8"), std::string::npos) << e.what();
    }
    // An object of another back-end cannot be sent.
    Simulateur sim;
    // The simulator's object has no handle on the Python side. This is a misuse by the caller,
    // hence std::invalid_argument and not a scripting error.
    EXPECT_THROW(resolve.appeler("Echo", {Valeur(sim.scriptapp().objet())}), std::invalid_argument);
    // After all these failures an ordinary chain of calls still works, so none of them left the
    // exchange with the helper out of step.
    EXPECT_EQ(resolve.GetProjectManager().GetCurrentProject().GetName(), "Projet témoin");
}

TEST_F(Pont, HandlesAreReleasedWithTheirObjects) {
    // The starting count is taken once the fixture already holds its own handle, so the test
    // compares differences and not absolute numbers.
    const long depart = pont->poignees_vivantes();
    {
        MediaPool pool = resolve.GetProjectManager().GetCurrentProject().GetMediaPool();
        auto items = pool.ImportMedia({"/a.mov", "/b.mov", "/c.mov"});
        // The pool and three items; the manager and project were temporaries, already released.
        EXPECT_EQ(pont->poignees_vivantes(), depart + 4);
    }
    EXPECT_EQ(pont->poignees_vivantes(), depart);
}

TEST_F(Pont, TheHelperEndsWhenTheLastObjectGoes) {
    // The pid is copied first because the bridge pointer is about to be reset.
    const pid_t pid = pont->pid();
    ASSERT_TRUE(vireline::test::process_alive(pid));
    Project projet = resolve.GetProjectManager().GetCurrentProject();
    pont.reset();
    resolve = Resolve();
    EXPECT_TRUE(vireline::test::process_alive(pid));  // the project still needs it
    EXPECT_EQ(projet.GetName(), "Projet témoin");
    // Drops the last handle, and with it the last owner of the bridge. The helper must then end
    // within 100 ms, far less than the default delay of five seconds.
    projet = Project();
    EXPECT_TRUE(disparait(pid, std::chrono::milliseconds(100)));
}

TEST_F(Pont, NoHelperOutlivesTheApplication) {
    // Three ways for the application to end: at once by _exit, by SIGKILL while it waits, and by
    // _exit with a grandchild that still holds the helper's input open.
    for (std::string role : {"abandon", "tue", "orphelin"}) {
        SCOPED_TRACE(role);
        fondation::SpawnOptions options;
        options.extra_env = {{"VIRELINE_TEST_ROLE_PONT", role}, {"VIRELINE_TEST_SCRIPTING", api.string()}};
        options.pipe_stderr = false;
        fondation::ChildProcess application =
            fondation::ChildProcess::spawn({fondation::current_executable().string()}, options);
        std::string ligne;
        // Reads up to the newline and not to the end of the stream: in the "orphelin" role the
        // grandchild also holds this output open and sleeps for 30 seconds.
        char c;
        while (::read(application.stdout_fd(), &c, 1) == 1 && c != '\n') ligne += c;
        pid_t assistant = 0, petit = 0;
        // One number is enough. petit stays 0 for the roles that print only the helper's pid, and
        // the cleaning up below is then skipped.
        ASSERT_GE(std::sscanf(ligne.c_str(), "%d %d", &assistant, &petit), 1) << ligne;
        ASSERT_GT(assistant, 0);
        if (role == "tue") {
            // Checked before the kill, so that the later disappearance is known to follow from the
            // application's death.
            EXPECT_TRUE(vireline::test::process_alive(assistant));
            application.signal(SIGKILL);
        }
        application.wait();
        EXPECT_TRUE(disparait(assistant)) << "python3 " << assistant << " a survécu";
        // The grandchild is killed only after the check. Killing it sooner would close the
        // helper's input and hide the case being tested.
        if (petit > 0) {
            ::kill(petit, SIGKILL);
        }
    }
}

TEST_F(Pont, AHelperThatDiesGivesAnErrorNotASignal) {
    fondation::SpawnOptions options;
    options.extra_env = {{"VIRELINE_TEST_ROLE_PONT", "pont_mort"}, {"VIRELINE_TEST_SCRIPTING", api.string()}};
    fondation::ChildProcess application =
        fondation::ChildProcess::spawn({fondation::current_executable().string()}, options);
    std::string sortie;
    char buf[4096];
    for (ssize_t n; (n = ::read(application.stdout_fd(), buf, sizeof buf)) > 0;)
        sortie.append(buf, static_cast<size_t>(n));
    // An exit code of 0 shows that the application reached its own _exit and was not ended by a
    // signal when it wrote to the dead helper.
    EXPECT_EQ(application.wait(), 0) << sortie;
    EXPECT_NE(sortie.find("erreur : Le pont vers DaVinci Resolve a échoué"), std::string::npos) << sortie;
    EXPECT_NE(sortie.find("erreur : Le pont vers DaVinci Resolve est arrêté."), std::string::npos) << sortie;
}

TEST_F(Pont, BootstrapAndContextThroughTheBridge) {
    const char* path = std::getenv("PATH");
    // The fixed environment contains only what is listed, so PATH is copied from the real one to
    // let python3 be found. getenv may return null, hence the empty text.
    auto env = fondation::Environnement::fixe(fondation::Systeme::Autre, dir.path(),
                                              {{"PATH", path ? path : ""}, {"RESOLVE_SCRIPT_API", api.string()}});
    Resolve r = bootstrap_resolve(false, connecteur_par_defaut(env));
    ProjectContext ctx = get_context(r);
    EXPECT_EQ(ctx.project.GetName(), "Projet témoin");
    // The module has no current timeline. That is accepted by default, and the same context asked
    // for with true throws below.
    EXPECT_FALSE(ctx.timeline);
    EXPECT_DOUBLE_EQ(ctx.fps, 25.0);
    EXPECT_THROW(get_context(r, true), ResolveConnectionError);
    EXPECT_NO_THROW(verifier_lien_resolve(env));
}

TEST(PontSansModule, TheImportFailureSaysWhy) {
    // The folder exists but holds no module. The same failure is then seen at three levels: the
    // bridge's own exception, the connection error with its message for the user, and the link
    // check, which keeps the name of Python's error.
    vireline::test::TempDir vide;
    try {
        ouvrir(vide.path());
        FAIL() << "pas d'erreur";
    } catch (const ModuleIntrouvable& e) {
        EXPECT_NE(std::string(e.what()).find("DaVinciResolveScript"), std::string::npos) << e.what();
    }
    const char* path = std::getenv("PATH");
    auto env =
        fondation::Environnement::fixe(fondation::Systeme::Autre, vide.path(),
                                       {{"PATH", path ? path : ""}, {"RESOLVE_SCRIPT_API", vide.path().string()}});
    try {
        bootstrap_resolve(true, connecteur_par_defaut(env));
        FAIL() << "pas d'erreur";
    } catch (const ResolveConnectionError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Impossible d'importer DaVinciResolveScript.", 0), 0u);
    }
    try {
        verifier_lien_resolve(env);
        FAIL() << "pas d'erreur";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("ModuleNotFoundError"), std::string::npos) << e.what();
    }
    auto sans_python =
        fondation::Environnement::fixe(fondation::Systeme::Autre, vide.path(), {{"PATH", vide.path().string()}});
    // The usual folders are searched even when PATH leads nowhere, so the error can only be
    // expected on a machine that has no python3 there.
    if (!trouver_python3(sans_python)) {  // python3 also lives in /usr/bin here
        EXPECT_THROW(verifier_lien_resolve(sans_python), std::runtime_error);
    }
}

}  // namespace
}  // namespace vireline::ostravel::resolve

namespace vireline::ostravel::resolve {
namespace {

TEST(TrouverPython3, SearchPathFirstThenTheUsualFolders) {
    vireline::test::TempDir a, b;
    vireline::test::write_file(a / "python3", "#!/bin/sh\n");  // not executable: skipped
    vireline::test::write_file(b / "python3", "#!/bin/sh\n");
    ::chmod((b / "python3").c_str(), 0755);
    // The folder with the unusable file comes first in PATH, so finding the second proves that the
    // search goes on past it.
    auto env = fondation::Environnement::fixe(fondation::Systeme::Autre, a.path(),
                                              {{"PATH", a.path().string() + ":" + b.path().string()}});
    EXPECT_EQ(trouver_python3(env), b / "python3");
    auto vide = fondation::Environnement::fixe(fondation::Systeme::Autre, a.path(), {{"PATH", a.path().string()}});
    auto usuel = trouver_python3(vide);
    ASSERT_TRUE(usuel);  // /usr/bin/python3 on Debian
    // The file in the only PATH folder cannot be executed, so the answer has to come from one of
    // the usual folders.
    EXPECT_NE(usuel->parent_path(), a.path());
}

}  // namespace
}  // namespace vireline::ostravel::resolve
