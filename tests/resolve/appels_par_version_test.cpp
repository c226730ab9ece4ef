// The simulator against Blackmagic's README of each release (../shared/resolve-api): for every
// version listed, each call the tools make is offered by the simulated build exactly when that
// version's README lists it, on the object the tools call it on.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "clips_test_support.h"
#include "ostravel/resolve/appels_par_version.h"
#include "ostravel/resolve/simulateur.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::resolve {
namespace {

using Appels = std::set<std::pair<std::string, std::string>>;  // (object, method)

struct VersionReadme {
    std::string libelle;                                  // the file's first column
    std::map<std::string, std::set<std::string>> listes;  // object -> methods
    std::set<std::string> partiels;                       // objects only partly read at this version
};

// The README versions in the file's order. Rows of the deprecated section count (the call is
// still there); rows of the unsupported section do not.
std::vector<VersionReadme> lire_readmes() {
    std::ifstream f(vireline::test::shared_dir() / "resolve-api/api-by-version.tsv");
    EXPECT_TRUE(f) << "api-by-version.tsv introuvable";
    std::vector<VersionReadme> out;
    std::string ligne;
    std::getline(f, ligne);  // header
    while (std::getline(f, ligne)) {
        std::vector<std::string> c;
        std::stringstream s(ligne);
        for (std::string champ; std::getline(s, champ, '\t');) c.push_back(champ);
        if (c.size() < 5 || c[4].find("[unsupported]") != std::string::npos) continue;
        if (out.empty() || out.back().libelle != c[0]) out.push_back({c[0], {}, {}});
        std::string objet = c[1];
        if (const auto p = objet.find(" (partial)"); p != std::string::npos) {
            objet.resize(p);
            out.back().partiels.insert(objet);
        }
        out.back().listes[objet].insert(c[2].substr(0, c[2].find('(')));
    }
    return out;
}

// What each version's README lists. A partial stub only adds to the version before it, except
// that a plural call it shows replaces the singular one (GetSettings for GetSetting); an
// object a version does not show at all keeps the version before's calls.
std::vector<std::pair<std::string, Appels>> appels_par_readme() {
    std::vector<std::pair<std::string, Appels>> out;
    std::map<std::string, std::set<std::string>> precedent;
    for (const VersionReadme& v : lire_readmes()) {
        std::map<std::string, std::set<std::string>> courant = precedent;
        for (const auto& [objet, methodes] : v.listes) {
            if (!v.partiels.count(objet)) {
                courant[objet] = methodes;
                continue;
            }
            for (const auto& m : methodes) {
                courant[objet].insert(m);
                if (m.size() > 1 && m.back() == 's') courant[objet].erase(m.substr(0, m.size() - 1));
            }
        }
        Appels appels;
        for (const auto& [objet, methodes] : courant)
            for (const auto& m : methodes) appels.insert({objet, m});
        out.emplace_back(v.libelle, std::move(appels));
        precedent = std::move(courant);
    }
    return out;
}

// The builds each README stands for. Labels give the release, not the build: the README of
// 24 July 2026 is the first to list MediaPoolItem.GetTimeline, reported live on 21.0.4.
const std::vector<std::pair<std::string, std::vector<std::string>>> BUILDS_PAR_README = {
    {"17.0 ", {"17.0", "17.4.6"}},      {"18.0 ", {"18.0.4"}},          {"18.1 ", {"18.1.4"}},
    {"18.5 ", {"18.5", "18.5.1"}},      {"19.1 ", {"19.1.3"}},          {"20.0 ", {"20.0", "20.1"}},
    {"20.2-20.3 ", {"20.2", "20.3.2"}}, {"21.0 beta", {"21.0"}},        {"21.0.x ", {"21.0.3"}},
    {"21.x ", {"21.0.4", "21.0.5"}},    {"21.1+ ", {"21.1", "21.1.1"}},
};

std::vector<std::string> builds_de(const std::string& libelle) {
    for (const auto& [debut, builds] : BUILDS_PAR_README)
        if (libelle.rfind(debut, 0) == 0) return builds;
    ADD_FAILURE() << "version du README sans build connu : " << libelle;
    return {};
}

// dir() of one simulated object of each type the tools call.
std::map<std::string, std::set<std::string>> dir_du_simulateur(const std::string& version) {
    Simulateur::Options options;
    options.version = version;
    Simulateur sim(options);
    std::map<std::string, std::set<std::string>> out;
    auto noter = [&](const char* type, const Poignee& p) {
        if (!p) return;
        for (const auto& m : p.dir()) out[type].insert(m);
    };
    Resolve r = sim.scriptapp();
    ProjectManager pm = r.GetProjectManager();
    Project projet = pm.CreateProject("Versions");
    MediaPool pool = projet.GetMediaPool();
    MediaPoolItem clip = pool.ImportMedia({test::clip_timecode("25", "00:00:00:00", 1.0).string()}).at(0);
    Timeline t = pool.CreateEmptyTimeline("T");
    projet.SetCurrentTimeline(t);
    pool.AppendToTimeline({AppendRecord{clip, {}, {}, 1, {}, {}}});
    TimelineItem item = t.GetItemListInTrack("video", 1).at(0);
    noter("Resolve", r);
    noter("ProjectManager", pm);
    noter("Project", projet);
    noter("MediaPool", pool);
    noter("Folder", pool.GetRootFolder());
    noter("MediaPoolItem", clip);
    noter("Timeline", t);
    noter("TimelineItem", item);
    if (item.offre("GetNodeGraph")) noter("Graph", item.GetNodeGraph());
    return out;
}

TEST(AppelsParVersion, TheSimulatorOffersACallExactlyWhenItsReadmeListsIt) {
    const auto readmes = appels_par_readme();
    ASSERT_GE(readmes.size(), 11u);
    Appels jamais_listes;
    for (const auto& a : appels_documentes()) jamais_listes.insert({a.objet, a.methode});
    for (const auto& [libelle, listes] : readmes) {
        for (const std::string& build : builds_de(libelle)) {
            SCOPED_TRACE(libelle + " -> " + build);
            const auto dir = dir_du_simulateur(build);
            for (const auto& a : appels_documentes()) {
                const bool liste = listes.count({a.objet, a.methode}) > 0;
                if (liste) jamais_listes.erase({a.objet, a.methode});
                const auto it = dir.find(a.objet);
                const bool offert = it != dir.end() && it->second.count(a.methode) > 0;
                EXPECT_EQ(offert, liste) << a.objet << "." << a.methode;
                EXPECT_EQ(appel_documente(version_en_nombres(build), a.objet, a.methode), liste)
                    << a.objet << "." << a.methode;
            }
        }
    }
    // Each call of the table is one some README lists (no misspelt name slips through as absent).
    for (const auto& [objet, methode] : jamais_listes) ADD_FAILURE() << objet << "." << methode << " : jamais listé";
}

TEST(AppelsParVersion, VersionsCompareNumberByNumber) {
    struct Cas {
        std::string version, plancher;
        bool atteinte;
    };
    for (const Cas& c : std::vector<Cas>{{"18.5.1", "18.5", true},
                                         {"18.1.4", "18.5", false},
                                         {"19.1.3.7", "19.1", true},
                                         {"21.0.4.5", "21.1", false},
                                         {"21.1", "21.1", true},
                                         {"21.10", "21.9", true},
                                         {"9.0", "18.5", false}})
        EXPECT_EQ(version_atteinte(version_en_nombres(c.version), version_en_nombres(c.plancher)), c.atteinte)
            << c.version << " / " << c.plancher;
    EXPECT_EQ(version_en_nombres("18.5.1b6"), (NumeroVersion{18, 5, 1}));
    EXPECT_TRUE(version_en_nombres("Resolve").empty());
    EXPECT_EQ(texte_version({21, 0, 4, 5}), "21.0.4.5");
    EXPECT_EQ(texte_version({18, 5, 0, 0}), "18.5");
}

}  // namespace
}  // namespace vireline::ostravel::resolve
