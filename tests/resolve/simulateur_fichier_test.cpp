// The simulator kept in a JSON file: what one simulator writes, another reads back whole; the
// file says where the builders placed the clips; a failed or refused save never leaves a
// broken file behind.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clips_test_support.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/simulateur.h"
#include "support/locale_virgule.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::clip_timecode;
using vireline::test::TempDir;

// Parses the file afresh on each call, so a check sees what is on disk at that moment and not what
// the simulator holds in memory. A missing, empty or cut-off file makes `json::parse` throw, which
// fails the calling test.
json lire_json(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return json::parse(in);
}

// Returns the first entry whose "nom" matches; an entry without that key counts as an empty name.
// The result is a reference into `liste`, so the parsed document must stay alive as long as the
// result is used.
const json& par_nom(const json& liste, const std::string& nom) {
    for (const auto& e : liste)
        if (e.value("nom", "") == nom) return e;
    // Throwing keeps the return type a plain reference and puts the name that was looked for in
    // the test's failure message.
    throw std::runtime_error("absent : " + nom);
}

// Lists bare file names, one level deep. The order of `directory_iterator` is unspecified, so the
// result suits comparisons with a single expected name; a longer list would have to be sorted
// first.
std::vector<fs::path> fichiers_de(const fs::path& dossier) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dossier)) out.push_back(e.path().filename());
    return out;
}

// A project that holds one of everything the file keeps: bins, media, a timeline with
// tracks, items with colours, flags, properties, speeds and grades, markers, a subtitle track.
struct Etat {
    // The order of these members matters: they are initialised from top to bottom, and each of the
    // next four uses one declared before it. The constructor body then runs with the project and
    // its pool already there.
    Simulateur& sim;
    ProjectManager pm = sim.scriptapp().GetProjectManager();
    Project projet = pm.CreateProject("Mariage");
    MediaPool pool = projet.GetMediaPool();
    // Assigned in the constructor body. The tests keep it as the live original against which the
    // timeline read from the file is compared.
    Timeline timeline;

    // The checks here are `EXPECT_*` because the `ASSERT_*` macros return from the function, which
    // a constructor does not allow. `lut` must lie directly in the simulator's master LUT folder,
    // since only its file name is passed on.
    explicit Etat(Simulateur& s, const fs::path& lut) : sim(s) {
        EXPECT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
        Folder rushes = pool.AddSubFolder(pool.GetRootFolder(), "Rushes");
        Folder eglise = pool.AddSubFolder(rushes, "02 - Église");
        // Imports and new timelines go to the current folder, so the two media and the timeline's
        // entry all land in "02 - Église", where the reading test expects three clips.
        EXPECT_TRUE(pool.SetCurrentFolder(eglise));
        // The order of the paths matters: `clips[0]` is the picture clip starting at 10:00:00:00
        // and `clips[1]` the sound alone, and the reading test relies on those positions.
        auto clips = pool.ImportMedia(
            {clip_timecode("25", "10:00:00:00", 2.0).string(), vireline::test::audio_only_mov(2.0).string()});
        EXPECT_EQ(clips.size(), 2u);
        timeline = pool.CreateEmptyTimeline("Mariage — montage");
        EXPECT_TRUE(projet.SetCurrentTimeline(timeline));
        EXPECT_TRUE(timeline.AddTrack("subtitle", "fr"));
        EXPECT_TRUE(timeline.SetTrackName("video", 1, "Plans"));
        auto items = pool.AppendToTimeline({{clips[0], {}, {}, {}, {}, {}}});
        EXPECT_EQ(items.size(), 1u);
        // `at(0)` throws on an empty list, which is needed because the `EXPECT_EQ` above reports a
        // wrong size but lets the constructor go on.
        TimelineItem item = items.at(0);
        EXPECT_TRUE(item.SetClipColor("Teal"));
        EXPECT_TRUE(item.AddFlag("Sky"));
        EXPECT_TRUE(item.SetProperty("ZoomX", 1.25));
        // Two labels make two nodes, counted from 1: the LUT below goes on node 2, "LUT/Look", and
        // the CDL on node 1, "Balance". In the file the same nodes sit in an array counted from 0,
        // so the CDL is found under `noeuds[0]`.
        sim.definir_noeuds(item, {"Balance", "LUT/Look"});
        NodeGraph g = item.GetNodeGraph();
        EXPECT_TRUE(g.SetLUT(2, lut.filename().string()));  // relative to the master LUT folder
        // Every CDL value is text, the node index included. The slope is later compared character
        // for character with the file, so its trailing zeros count.
        Dict cdl;
        cdl[Cle("NodeIndex")] = "1";
        cdl[Cle("Slope")] = "1.10000 1.00000 0.90000";
        EXPECT_TRUE(item.SetCDL(cdl));
        EXPECT_TRUE(timeline.AddMarker(12, "Lavender", "Entrée", "La mariée arrive.", 3, "phrase:1"));
        // Leaves the current folder on one that is neither the root nor the one holding the clips,
        // so a reader that fell back on either of those would be caught.
        EXPECT_TRUE(pool.SetCurrentFolder(rushes));
    }
};

// Simulator `a` writes, `b` reads the same file and is compared with the handles still open on
// `a`, then `c` rewrites a copy to compare the text itself.
TEST(SimulateurFichier, AnotherSimulatorReadsBackEverythingTheFileKeeps) {
    TempDir dir;
    const fs::path fichier = dir / "etat" / "resolve.json";  // its folder is made
    const fs::path lut = dir / "LUT" / "look.cube";          // under the master LUT folder
    vireline::test::write_file(lut, "LUT_3D_SIZE 2\n");
    // Both `a` and `b` get the same master LUT folder, so a LUT named relative to it can resolve
    // to the same path in each.
    Simulateur::Options options;
    options.dossier_lut_maitre = dir / "LUT";
    Simulateur a(options);
    // `garder_dans` returns false when there was no file to read and it started one from the
    // present state; it returns true when it loaded an existing one, as `b` does below.
    EXPECT_FALSE(a.garder_dans(fichier));
    ASSERT_TRUE(fs::is_regular_file(fichier));
    Etat etat(a, lut);
    // Taken before `b` opens the file and before "Autre" is added to it, so it stands for what `a`
    // alone wrote.
    const std::string ecrit = vireline::test::read_file(fichier);

    Simulateur b(options);
    EXPECT_TRUE(b.garder_dans(fichier));
    ProjectManager pm = b.scriptapp().GetProjectManager();
    Project projet = pm.GetCurrentProject();
    ASSERT_TRUE(projet);
    EXPECT_EQ(projet.GetName(), "Mariage");
    // The simulator starts with a project of its own, which comes first. That is why the created
    // project is found at index 1 of "projets" in these tests.
    EXPECT_EQ(pm.appeler("GetProjectListInCurrentFolder"), Valeur(Liste{"Untitled Project", "Mariage"}));
    EXPECT_EQ(projet.GetSetting("timelineFrameRate"), "25");
    MediaPool pool = projet.GetMediaPool();
    EXPECT_EQ(pool.GetCurrentFolder().GetName(), "Rushes");
    // Goes down from the root to "Rushes" and then to "02 - Église"; each is the only subfolder of
    // its parent, hence index 0 twice.
    Folder eglise = pool.GetRootFolder().GetSubFolderList().at(0).GetSubFolderList().at(0);
    EXPECT_EQ(eglise.GetName(), "02 - Église");
    auto clips = eglise.GetClipList();
    ASSERT_EQ(clips.size(), 3u);  // two files and the timeline's entry
    EXPECT_EQ(clips[0].GetClipProperty("Start"), "10:00:00:00");
    EXPECT_EQ(clips[1].GetClipProperty("Type"), "Audio");
    EXPECT_EQ(clips[2].GetClipProperty("Type"), "Timeline");

    Timeline t = projet.GetCurrentTimeline();
    ASSERT_TRUE(t);
    EXPECT_EQ(t.GetName(), "Mariage — montage");
    EXPECT_EQ(t.GetUniqueId(), etat.timeline.GetUniqueId());
    EXPECT_EQ(t.GetStartFrame(), etat.timeline.GetStartFrame());
    EXPECT_EQ(t.GetTrackName("video", 1), "Plans");
    EXPECT_EQ(t.GetTrackCount("subtitle"), 1);
    // The "fr" given to `AddTrack` is not the track's name: the name stays the default one until
    // `SetTrackName` is called.
    EXPECT_EQ(t.GetTrackName("subtitle", 1), "Subtitle 1");
    auto items = t.GetItemListInTrack("video", 1);
    ASSERT_EQ(items.size(), 1u);
    // Read from `a`, which is still alive, so the comparisons below set the reloaded item against
    // the original without repeating its expected frames here.
    TimelineItem avant = etat.timeline.GetItemListInTrack("video", 1).at(0);
    TimelineItem item = items[0];
    EXPECT_EQ(item.GetUniqueId(), avant.GetUniqueId());
    EXPECT_EQ(item.GetStart(), avant.GetStart());
    EXPECT_EQ(item.GetEnd(), avant.GetEnd());
    EXPECT_EQ(item.GetSourceStartFrame(), avant.GetSourceStartFrame());
    EXPECT_EQ(item.GetLeftOffset(), avant.GetLeftOffset());
    EXPECT_EQ(item.GetMediaPoolItem().GetUniqueId(), clips[0].GetUniqueId());  // the same media, shared
    EXPECT_EQ(item.GetClipColor(), "Teal");
    EXPECT_EQ(item.GetFlagList(), std::vector<std::string>{"Sky"});
    EXPECT_EQ(item.GetProperty("ZoomX"), Valeur(1.25));
    EXPECT_EQ(item.GetProperty("FlipX"), Valeur(false));    // booleans stay booleans
    EXPECT_EQ(item.GetProperty("Opacity"), Valeur(100.0));  // and reals stay reals
    NodeGraph g = item.GetNodeGraph();
    ASSERT_EQ(g.GetNumNodes(), 2);
    EXPECT_EQ(g.GetNodeLabel(2), "LUT/Look");
    // Without this check the next line would also pass if both simulators had lost the LUT, since
    // two empty paths are equal.
    EXPECT_FALSE(avant.GetNodeGraph().GetLUT(2).empty());
    EXPECT_EQ(g.GetLUT(2), avant.GetNodeGraph().GetLUT(2));
    EXPECT_EQ(t.GetMarkers(), etat.timeline.GetMarkers());
    EXPECT_EQ(item.GetMediaPoolItem().appeler("GetClipProperty"), avant.GetMediaPoolItem().appeler("GetClipProperty"));

    // The file reads back into the very same text, CDL included.
    const json j = lire_json(fichier);
    // `plan` refers into `j`, which is kept in a named variable for that reason.
    const json& plan = par_nom(j["projets"], "Mariage")["timelines"][0]["pistes"]["video"][0]["plans"][0];
    EXPECT_EQ(plan["noeuds"][0]["cdl"]["Slope"], "1.10000 1.00000 0.90000");
    // `c` gets default options, without the master LUT folder, so the equality below also shows
    // that the rewritten text does not depend on that setting.
    Simulateur c;
    const fs::path copie = dir / "copie.json";
    // `c` works on a copy so that its write cannot touch the file `a` and `b` are tied to. The
    // copy is made after `b` has read everything, so matching `ecrit` also shows that those reads
    // changed nothing.
    fs::copy_file(fichier, copie);
    ASSERT_TRUE(c.garder_dans(copie));
    c.definir_pret(true);  // a change that changes nothing: the text stays the same
    EXPECT_EQ(vireline::test::read_file(copie), ecrit);

    // New objects of the second simulator do not take the uids of the first one's.
    Timeline autre = pool.CreateEmptyTimeline("Autre");
    ASSERT_TRUE(autre);
    for (const auto& e : lire_json(fichier)["projets"][1]["medias"]) EXPECT_NE(e["uid"], autre.GetUniqueId());
    EXPECT_NE(autre.GetUniqueId(), t.GetUniqueId());
    EXPECT_NE(autre.GetUniqueId(), item.GetUniqueId());
}

TEST(SimulateurFichier, EveryChangeIsWrittenAtOnceAndReadsDoNotWrite) {
    TempDir dir;
    const fs::path fichier = dir / "r.json";
    Simulateur sim;
    sim.garder_dans(fichier);
    ProjectManager pm = sim.scriptapp().GetProjectManager();
    ASSERT_TRUE(pm.CreateProject("Concert"));
    EXPECT_EQ(lire_json(fichier)["projet_courant"], "Concert");
    // Time and text are both kept: the time would reveal a rewrite with identical content, the
    // text a change made too quickly for the file system's clock to show.
    const auto avant = fs::last_write_time(fichier);
    const std::string texte = vireline::test::read_file(fichier);
    EXPECT_EQ(pm.GetCurrentProject().GetName(), "Concert");
    EXPECT_TRUE(pm.GetCurrentProject().GetMediaPool().GetRootFolder().GetClipList().empty());
    EXPECT_EQ(fs::last_write_time(fichier), avant);
    EXPECT_EQ(vireline::test::read_file(fichier), texte);
    ASSERT_TRUE(pm.GetCurrentProject().GetMediaPool().CreateEmptyTimeline("Scène"));
    EXPECT_EQ(lire_json(fichier)["projets"][1]["timelines"][0]["nom"], "Scène");
    sim.fermer_projet();
    // A closed project is written as an explicit null, not as an empty name or a missing key.
    EXPECT_TRUE(lire_json(fichier)["projet_courant"].is_null());
    // Only the state file is left in its folder: no temporary file stays behind.
    EXPECT_EQ(fichiers_de(dir.path()), std::vector<fs::path>{"r.json"});
}

TEST(SimulateurFichier, ASaveThatCannotBeMadeLeavesThePreviousFileWhole) {
    TempDir dir;
    const fs::path fichier = dir / "r.json";
    Simulateur sim;
    sim.garder_dans(fichier);
    ProjectManager pm = sim.scriptapp().GetProjectManager();
    Project projet = pm.CreateProject("Soirée");
    MediaPool pool = projet.GetMediaPool();
    ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "25"));
    auto clips = pool.ImportMedia({clip_timecode("25", "00:00:00:00", 2.0).string()});
    ASSERT_EQ(clips.size(), 1u);
    Timeline t = pool.CreateEmptyTimeline("T");
    TimelineItem item = pool.AppendToTimeline({{clips[0], {}, {}, {}, {}, {}}}).at(0);
    ASSERT_TRUE(item);
    // Taken after the last change that succeeded, so it is exactly what the refused save must
    // leave on disk.
    const std::string avant = vireline::test::read_file(fichier);

    // A property given an API object cannot be written: the call fails and says why, the file
    // stays as it was, and the serialisation failing half-way leaves no temporary file.
    try {
        // `t.objet()` is a handle on a live API object, which has no JSON form, so the save fails
        // while the state is being turned into text.
        item.SetProperty("FlipX", Valeur(t.objet()));
        FAIL() << "l'enregistrement aurait dû échouer";
    } catch (const ErreurScripting& e) {
        // Two fragments are looked for: that the state was not saved, and the cause. The rest of
        // the wording is free to change.
        EXPECT_NE(std::string(e.what()).find("non enregistré"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("objet de l'API"), std::string::npos) << e.what();
    }
    EXPECT_EQ(vireline::test::read_file(fichier), avant);
    EXPECT_NO_THROW(lire_json(fichier));
    EXPECT_EQ(fichiers_de(dir.path()), std::vector<fs::path>{"r.json"});
    // Once the property is writable again, the next change writes everything.
    ASSERT_TRUE(item.SetProperty("FlipX", true));
    EXPECT_EQ(lire_json(fichier)["projets"][1]["timelines"][0]["pistes"]["video"][0]["plans"][0]["proprietes"]["FlipX"],
              true);

    // A folder that cannot take the temporary file: refused with the reason, nothing lost.
    Simulateur autre;
    // A regular file stands where a folder is needed, so nothing can be created below it. Unlike
    // removed permissions, this also holds when the tests run as an administrator.
    const fs::path bloque = dir / "pas-un-dossier";
    vireline::test::write_file(bloque, "un fichier");
    try {
        autre.garder_dans(bloque / "r.json");
        FAIL() << "garder_dans aurait dû échouer";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("non enregistré"), std::string::npos) << e.what();
    }
    // The file in the way must not be replaced by a folder to make room for the state.
    EXPECT_EQ(vireline::test::read_file(bloque), "un fichier");
}

// A media whose compound clip holds one item of media `contenu`.
std::string compose(const std::string& uid, const std::string& contenu) {
    // `compose("m1", "m0")` gives a media "m1" whose sequence "sm1" has one video track with one
    // item "pm1" pointing at media "m0". The content is only named by uid, so it may be absent,
    // come later in the table or be the media itself.
    return R"({"uid": ")" + uid + R"(", "sequence_composee": {"uid": "s)" + uid +
           R"(", "pistes": {"video": [{"plans": [{"uid": "p)" + uid + R"(", "media": ")" + contenu + R"("}]}]}}})";
}
// Gives n + 1 media: "m0" is plain, and each later one holds the one before it. With n = 70, "m70"
// is nested 70 deep without any loop, which is past the limit of 64.
std::vector<std::string> chaine_de_composes(int n) {
    std::vector<std::string> medias{R"({"uid": "m0"})"};
    for (int i = 1; i <= n; ++i) medias.push_back(compose("m" + std::to_string(i), "m" + std::to_string(i - 1)));
    return medias;
}
// The closing brackets end the media list, the project, the project list and also the outer
// object, which `debut` opens in the test below. The result is therefore valid JSON only when
// appended to that header.
std::string projet_de_medias(const std::vector<std::string>& medias) {
    std::string liste;
    for (const auto& m : medias) liste += (liste.empty() ? "" : ", ") + m;
    return R"("projets": [{"nom": "P", "chutiers": {"nom": "Master"}, "medias": [)" + liste + "]}]}";
}
// Built with loops so that the helper itself does not recurse at 100,000 levels. `chutiers(1)`
// gives a folder "b" holding one folder "fond"; each level adds an object and an array to the JSON
// nesting.
std::string chutiers(int niveaux) {
    std::string out;
    for (int i = 0; i < niveaux; ++i) out += R"({"nom": "b", "sous_dossiers": [)";
    out += R"({"nom": "fond"})";
    for (int i = 0; i < niveaux; ++i) out += "]}";
    return out;
}

TEST(SimulateurFichier, AFileThatIsNotAStateIsRefusedAndLeftAlone) {
    // `attendu` is a fragment that the error message must contain, and `nom` only labels the case
    // in a failure.
    struct Cas {
        const char* nom;
        std::string contenu;
        const char* attendu;
    };
    // A valid header left open after a comma: each case that uses it must add at least one member
    // and close the object, so that it is refused for its own reason and not as malformed JSON.
    const std::string debut = R"({"format": "vireline-simulateur-resolve", "version": 1, )";
    const std::vector<Cas> cas = {
        {"pas du JSON", "{\"format\": ", "JSON invalide"},
        {"autre format", R"({"format": "autre", "version": 1})", "ce n'est pas un état du simulateur"},
        {"version future", R"({"format": "vireline-simulateur-resolve", "version": 99})", "version du format"},
        {"projets pas en liste", debut + R"("projets": {}})", "état.projets : liste attendue"},
        {"média inconnu", debut + R"("projets": [{"nom": "P", "chutiers": {"nom": "Master", "clips": ["x"]}}]})",
         "média absent de la table : x"},
        {"sans chutier", debut + R"("projets": [{"nom": "P"}]})", "sans chutier racine"},
        {"timeline courante inconnue",
         debut + R"("projets": [{"nom": "P", "chutiers": {"nom": "Master"}, "timeline_courante": "t9"}]})",
         "timeline inconnue : t9"},
        {"marqueur sans image",
         debut +
             R"("projets": [{"nom": "P", "chutiers": {"nom": "Master"}, "timelines": [{"uid": "t", "marqueurs": [{"nom": "m"}]}]}]})",
         "marqueur sans image"},
        {"nombre en texte", debut + R"("compteur": "12"})", "état.compteur : nombre entier attendu"},
        {"projet courant inconnu", debut + R"("projets": [], "projet_courant": "Q"})", "projet inconnu : Q"},
        // Shapes that once crashed the reader or the writer, refused within the file's limits.
        {"clip composé qui se contient", debut + projet_de_medias({compose("a", "a")}),
         "clip composé qui se contient lui-même : a"},
        {"clips composés l'un dans l'autre", debut + projet_de_medias({compose("a", "b"), compose("b", "a")}),
         "clip composé qui se contient lui-même : a"},
        {"clips composés trop imbriqués", debut + projet_de_medias(chaine_de_composes(70)),
         "clips composés imbriqués sur plus de 64 niveaux"},
        {"propriété imbriquée sur 100 000 niveaux",
         debut +
             R"("projets": [{"nom": "P", "chutiers": {"nom": "Master"}, "timelines": [{"uid": "t", "pistes": {"video": [{"plans": [{"uid": "p", "proprietes": {"x": )" +
             std::string(100000, '[') + std::string(100000, ']') + "}}]}]}}]}]}",
         "plus de 256 niveaux d'imbrication"},
        {"chutiers imbriqués sur 100 000 niveaux",
         debut + R"("projets": [{"nom": "P", "chutiers": )" + chutiers(100000) + "}]}",
         "plus de 256 niveaux d'imbrication"},
    };
    for (const auto& c : cas) {
        TempDir dir;
        const fs::path fichier = dir / "r.json";
        vireline::test::write_file(fichier, c.contenu);
        Simulateur sim;
        // Gives the simulator a state that differs from a new one, so a load that replaced part of
        // it before failing would show in the checks below.
        ASSERT_TRUE(sim.scriptapp().GetProjectManager().CreateProject("Avant"));
        try {
            sim.garder_dans(fichier);
            // `ADD_FAILURE` records the error and lets the loop go on to the other cases, where
            // `FAIL` would end the test.
            ADD_FAILURE() << c.nom << " : accepté";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.attendu), std::string::npos) << c.nom << " : " << e.what();
            // The message must also name the file, so that the user knows which one was refused.
            EXPECT_NE(std::string(e.what()).find(fichier.string()), std::string::npos) << c.nom;
        }
        EXPECT_EQ(vireline::test::read_file(fichier), c.contenu) << c.nom;
        // The simulator is unchanged and not tied to the file.
        ProjectManager pm = sim.scriptapp().GetProjectManager();
        EXPECT_EQ(pm.GetCurrentProject().GetName(), "Avant") << c.nom;
        // Creating a project is a change that would be saved at once if the simulator were tied to
        // the file, so the untouched text below proves that it is not.
        ASSERT_TRUE(pm.CreateProject("Après"));
        EXPECT_EQ(vireline::test::read_file(fichier), c.contenu) << c.nom;
    }
}

TEST(SimulateurFichier, NumbersAreWrittenAndReadTheSameUnderADecimalCommaLocale) {
    TempDir dir;
    const fs::path fichier = dir / "r.json";
    const fs::path rush = clip_timecode("29.97", "00:00:00:00", 1.0);  // made before: its maker is not at stake
    vireline::test::LocaleVirgule virgule;
    // The stream is created after the locale is set because a stream takes the global C++ locale
    // when it is built. `snprintf` follows the C locale, which is separate, so both are checked;
    // otherwise the test could pass without any comma in force.
    std::ostringstream en_vigueur;
    en_vigueur << 1.5;
    char c_en_vigueur[8];
    std::snprintf(c_en_vigueur, sizeof c_en_vigueur, "%.1f", 1.5);
    ASSERT_EQ(en_vigueur.str() + " " + c_en_vigueur, "1,5 1,5");  // the locale is in force
    // Resolve's values are machine text too.
    EXPECT_EQ(Valeur("29.97").nombre(), 29.97);
    // Spaces around the number and a leading plus sign are accepted.
    EXPECT_EQ(Valeur(" +25 ").nombre(), 25.0);
    // A decimal comma makes the whole text not a number; it must not be read as 29 by stopping at
    // the comma.
    EXPECT_EQ(Valeur("29,97").nombre(), std::nullopt);
    EXPECT_EQ(Valeur(29.97).texte(), "29.97");
    EXPECT_EQ(Valeur(0.1).texte(), "0.1");
    Simulateur a;
    a.garder_dans(fichier);
    Project projet = a.scriptapp().GetProjectManager().CreateProject("Voyage");
    ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "29.97"));
    MediaPool pool = projet.GetMediaPool();
    auto clips = pool.ImportMedia({rush.string()});
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_TRUE(pool.CreateEmptyTimeline("T"));
    TimelineItem item = pool.AppendToTimeline({{clips[0], {}, {}, {}, {}, {}}}).at(0);
    ASSERT_TRUE(item.SetProperty("ZoomX", 1.5));
    ASSERT_TRUE(item.SetProperty("Pan", -0.125));
    const std::string texte = vireline::test::read_file(fichier);
    EXPECT_NE(texte.find("\"ZoomX\": 1.5"), std::string::npos);
    // 1.5 is the value that would show up as "1,5" if the zoom went through the locale.
    EXPECT_EQ(texte.find("1,5"), std::string::npos);

    Simulateur b;
    // The locale is still in force here, so reading is tested under it as well as writing.
    ASSERT_TRUE(b.garder_dans(fichier));
    TimelineItem lu =
        b.scriptapp().GetProjectManager().GetCurrentProject().GetCurrentTimeline().GetItemListInTrack("video", 1).at(0);
    EXPECT_EQ(lu.GetProperty("ZoomX"), Valeur(1.5));
    EXPECT_EQ(lu.GetProperty("Pan"), Valeur(-0.125));
    EXPECT_EQ(lu.GetMediaPoolItem().GetClipProperty("FPS"), clips[0].GetClipProperty("FPS"));
}

// The builders against a simulator kept in a file: the file shows every clip at its
// absolute record frame, end to end from the timeline's first frame, with exclusive ends.
TEST(SimulateurFichier, TheFileShowsWhereTheBuildersPlacedTheClips) {
    TempDir dir;
    const fs::path fichier = dir / "r.json";
    Simulateur sim;
    sim.garder_dans(fichier);
    Project projet = sim.scriptapp().GetProjectManager().CreateProject("Essai");
    ASSERT_TRUE(projet.SetSetting("timelineFrameRate", "24"));
    MediaPool pool = projet.GetMediaPool();
    // With a single path imported, the first entry of the result is the clip, whatever its key.
    const auto items = import_clips(pool, {clip_timecode("24", "00:00:00:00", 2.0).string()});
    ASSERT_EQ(items.size(), 1u);
    const MediaPoolItem clip = items.begin()->second;
    // Three pieces of 12, 24 and 6 frames of the same rush.
    Timeline t = build_new_timeline_with_segments(
        projet, pool, "Pièces", {{clip, 0, 12, {}, {}, {}}, {clip, 12, 36, {}, {}, {}}, {clip, 40, 46, {}, {}, {}}});
    ASSERT_TRUE(t);
    const std::int64_t depart = t.GetStartFrame();
    // One hour at 24 frames per second: 3600 × 24 = 86400.
    EXPECT_GE(depart, 86400);  // 01:00:00:00

    const json j = lire_json(fichier);
    const json& p = par_nom(j["projets"], "Essai");
    const json& timeline = par_nom(p["timelines"], "Pièces");
    EXPECT_EQ(timeline["debut"], depart);
    // The current timeline is stored by uid, not by name, and the builder leaves the new timeline
    // current.
    EXPECT_EQ(p["timeline_courante"], timeline["uid"]);
    const json& plans = timeline["pistes"]["video"][0]["plans"];
    ASSERT_EQ(plans.size(), 3u);
    // Offsets from the timeline's first frame, adding up the lengths: 0 + 12 = 12, 12 + 24 = 36,
    // 36 + 6 = 42. Source frames 36 to 39, skipped between the second and third pieces, leave no
    // gap here.
    const std::vector<std::pair<std::int64_t, std::int64_t>> attendus = {{0, 12}, {12, 36}, {36, 42}};
    std::map<std::string, json> medias;
    // Items name their media by uid, so the table is indexed by uid to follow them back to the
    // clip.
    for (const auto& m : p["medias"]) medias[m["uid"].get<std::string>()] = m;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(plans[i]["debut"], depart + attendus[i].first) << i;
        EXPECT_EQ(plans[i]["fin"], depart + attendus[i].second) << i;  // exclusive: the next one starts there
        EXPECT_EQ(medias.at(plans[i]["media"].get<std::string>())["proprietes"]["Clip Name"],
                  clip.GetClipProperty("Clip Name"));
    }
    // The source range is kept apart from the place on the timeline, and its end is exclusive too:
    // 36 − 12 gives the 24 frames of the second piece.
    EXPECT_EQ(plans[1]["source_debut"], 12);
    EXPECT_EQ(plans[1]["source_fin"], 36);
    // The sound came along on audio track 1, at the same places.
    const json& sons = timeline["pistes"]["audio"][0]["plans"];
    ASSERT_EQ(sons.size(), 3u);
    EXPECT_EQ(sons[2]["debut"], depart + 36);
    EXPECT_EQ(t.GetEndFrame(), depart + 42);
}

TEST(SimulateurFichier, TheEnvironmentNamesTheStateFile) {
    // Builds a fixed environment, so the results do not depend on the variables of the machine
    // running the tests.
    const auto env = [](std::map<std::string, std::string> v) {
        return fondation::Environnement::fixe(fondation::Systeme::Autre, "/h", v);
    };
    EXPECT_EQ(fichier_simulateur(env({{"VIRELINE_RESOLVE", "simulateur:/tmp/x/r.json"}})), fs::path("/tmp/x/r.json"));
    EXPECT_TRUE(simulateur_demande(env({{"VIRELINE_RESOLVE", "simulateur:/tmp/x/r.json"}})));
    EXPECT_EQ(fichier_simulateur(env({{"VIRELINE_RESOLVE", "simulateur"}})), std::nullopt);
    // A colon with nothing after it names no file and gives the same answer as the bare word.
    EXPECT_EQ(fichier_simulateur(env({{"VIRELINE_RESOLVE", "simulateur:"}})), std::nullopt);
    EXPECT_EQ(fichier_simulateur(env({})), std::nullopt);
    // The value must match as a whole word; merely starting with "simulateur" is not enough.
    EXPECT_FALSE(simulateur_demande(env({{"VIRELINE_RESOLVE", "simulateurs"}})));

    // The scenario starts a state file that does not exist yet, never one that does.
    TempDir dir;
    const fs::path scenario = dir / "scenario.json";
    vireline::test::write_file(scenario, R"({"projet": "Scénario", "timeline": "T1", "cadence": 25})");
    const fs::path fichier = dir / "r.json";
    auto e =
        env({{"VIRELINE_RESOLVE", "simulateur:" + fichier.string()}, {"VIRELINE_RESOLVE_SCENARIO", scenario.string()}});
    auto sim = ouvrir_simulateur(e);
    // `sim` is still held here, and the second call must return that same object: two simulators
    // on one file would each write their own state over the other's.
    EXPECT_EQ(ouvrir_simulateur(e), sim);  // one per file and process
    EXPECT_EQ(lire_json(fichier)["projet_courant"], "Scénario");

    const fs::path garde = dir / "garde.json";
    // The temporary simulator writes its starting state and is gone at the end of the statement,
    // leaving an existing file that no scenario has touched.
    Simulateur(Simulateur::Options{}).garder_dans(garde);
    const std::string avant = vireline::test::read_file(garde);
    auto e2 =
        env({{"VIRELINE_RESOLVE", "simulateur:" + garde.string()}, {"VIRELINE_RESOLVE_SCENARIO", scenario.string()}});
    ouvrir_simulateur(e2);
    // Had the scenario been played, its project "Scénario" would now be in the file.
    EXPECT_EQ(vireline::test::read_file(garde), avant);

    const fs::path illisible = dir / "illisible.json";
    vireline::test::write_file(illisible, "pas du JSON");
    // An unreadable state file reaches the caller as a connection error, the type this entry point
    // uses for it, where `garder_dans` called directly is checked above for a
    // `std::runtime_error`.
    EXPECT_THROW(ouvrir_simulateur(env({{"VIRELINE_RESOLVE", "simulateur:" + illisible.string()}})),
                 ResolveConnectionError);
}

}  // namespace
}  // namespace vireline::ostravel::resolve
