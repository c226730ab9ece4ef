// The pure parts of the colour layers: the dosed look, the ranges the tree layers cover, the
// templates and their injection into a real Resolve 21 archive.

#include <cctype>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "ostravel/couleur/calques_archive.h"
#include "ostravel/couleur/calques_colo.h"
#include "ostravel/couleur/dosage_lut.h"
#include "ostravel/couleur/modele_calque.h"
#include "ostravel/resolve/archive_drp.h"
#include "ostravel/resolve/archive_xml.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::couleur::test {
namespace {

namespace fs = std::filesystem;
using vireline::test::read_file;
using vireline::test::TempDir;
using vireline::test::write_file;

// Eight rows are the 2x2x2 grid points, all the same grey, so a blended row depends only on the
// dose and the identity value at that corner. `entete` goes between the title and the size, where
// the range tests put their extra keywords.
std::string cube_deux_points(const std::string& entete = "") {
    std::string t = "TITLE \"gris\"\n" + entete + "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) t += "0.5 0.5 0.5\n";
    return t;
}

// Keyword lines start with a letter, so a leading digit or minus sign is enough to pick out the
// data rows. The text is kept as written, which lets the tests compare the six-decimal format as
// well as the values.
std::vector<std::string> entrees(const std::string& cube) {
    std::vector<std::string> out;
    std::istringstream in(cube);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && (std::isdigit(static_cast<unsigned char>(l[0])) || l[0] == '-')) out.push_back(l);
    return out;
}

// Each row is dose × look + (1 − dose) × identity, with red varying fastest. At 30 the second row
// has identity 1 0 0, so red is 0.3 × 0.5 + 0.7 × 1 = 0.85, while green and blue are 0.3 × 0.5 =
// 0.15. At −20 the dose becomes 1, giving 0.99 + 0.005 = 0.995 for red.
TEST(MelangeLut, TwoPointGreyCubeBlendsWithTheIdentity) {
    struct Cas {
        int dosage;
        std::string premiere, deuxieme, derniere;
    };
    for (const Cas& c :
         {Cas{30, "0.150000 0.150000 0.150000", "0.850000 0.150000 0.150000", "0.850000 0.850000 0.850000"},
          Cas{100, "0.500000 0.500000 0.500000", "0.500000 0.500000 0.500000", "0.500000 0.500000 0.500000"},
          // out of range doses are brought to 1..100
          Cas{250, "0.500000 0.500000 0.500000", "0.500000 0.500000 0.500000", "0.500000 0.500000 0.500000"},
          Cas{-20, "0.005000 0.005000 0.005000", "0.995000 0.005000 0.005000", "0.995000 0.995000 0.995000"}}) {
        const std::string m = melanger(cube_deux_points(), c.dosage);
        const auto e = entrees(m);
        // Asserted rather than expected, because the indexing below would run past the end of a
        // shorter vector.
        ASSERT_EQ(e.size(), 8u) << c.dosage;
        EXPECT_EQ(e[0], c.premiere) << c.dosage;
        EXPECT_EQ(e[1], c.deuxieme) << c.dosage;
        EXPECT_EQ(e[7], c.derniere) << c.dosage;
        // `rfind` with position 0 can only match at the very start, so this is a prefix test:
        // title and size keep their order and nothing is inserted between them.
        EXPECT_EQ(m.rfind("TITLE \"gris\"\nLUT_3D_SIZE 2\n", 0), 0u) << "other lines are kept";
    }
}

// Both header forms must lead to the same numbers. At dose 30 a corner at 2 gives 0.7 × 2 + 0.3 ×
// 0.5 = 1.55; taking the identity as 0..1 would give 0.85 instead. Channels at the low end stay at
// 0.15.
TEST(MelangeLut, InputRangeAndDomainAreTheIdentitysRange) {
    // Over 0..2 the identity's far corner is 2, not 1.
    for (const std::string entete : {"LUT_3D_INPUT_RANGE 0.0 2.0\n", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n"}) {
        const auto e = entrees(melanger(cube_deux_points(entete), 30));
        ASSERT_EQ(e.size(), 8u);
        EXPECT_EQ(e[1], "1.550000 0.150000 0.150000") << entete;
        EXPECT_EQ(e[7], "1.550000 1.550000 1.550000") << entete;
    }
}

TEST(MelangeLut, UnreadableCubesAreRefused) {
    // In order: rows with no size line, one row where size 2 needs eight, a 1D table, and nine
    // rows where eight are due. Too many rows is refused just like too few.
    for (const std::string cube : {std::string("0.5 0.5 0.5\n"), std::string("LUT_3D_SIZE 2\n0 0 0\n"),
                                   std::string("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"), cube_deux_points() + "0 0 0\n"}) {
        try {
            melanger(cube, 30);
            ADD_FAILURE() << cube;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "LUT 3D illisible");
        }
    }
}

// The steps build on one another in the same folder: first no look at all, then the look present,
// then a dosed file present. Reordering them would change what each call finds.
TEST(LutDose, WrittenOnceBesideTheLookAndTheLookItselfAtFullDose) {
    TempDir t;
    const fs::path maitre = t / "LUT";
    // Nothing has been written under `maitre` yet. The error must give both the missing file and
    // the folder it belongs in, so that the user knows where to put it.
    try {
        lut_dose(30, maitre);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Adagio 01.cube"), std::string::npos) << m;
        EXPECT_NE(m.find((maitre / "Panasonic").string()), std::string::npos) << m;
    }
    write_file(maitre / LUT_LOOK, cube_deux_points());
    // 100 and anything above it return the look's own path, with no copy made. The check that the
    // `Vireline` folder is absent has to come before the calls with lower doses, since a dosed
    // file is written there.
    EXPECT_EQ(lut_dose(100, maitre), LUT_LOOK);
    EXPECT_EQ(lut_dose(140, maitre), LUT_LOOK);
    EXPECT_FALSE(fs::exists(maitre / "Vireline"));
    // The file name carries the dose after clamping, so 0 is named 1%, not 0%.
    EXPECT_EQ(lut_dose(0, maitre), "Vireline/Adagio 01 1%.cube");
    const std::string chemin = lut_dose(50, maitre);
    ASSERT_EQ(chemin, "Vireline/Adagio 01 50%.cube");
    // The returned path is relative to the LUT folder, hence the join with `maitre` before
    // reading.
    EXPECT_EQ(read_file(maitre / chemin), melanger(cube_deux_points(), 50));
    // Reused as it is once written.
    write_file(maitre / chemin, "LUT_3D_SIZE 2\n");
    // The file was just replaced by a bare size line that blending would not produce. Finding that
    // line intact after a second call proves that the existing file was neither recomputed nor
    // overwritten.
    EXPECT_EQ(lut_dose(50, maitre), chemin);
    EXPECT_EQ(read_file(maitre / chemin), "LUT_3D_SIZE 2\n");
}

// The two lists use different pairs: spared ranges are {start, end} with the end excluded, results
// are {start, duration}. Sparing {40, 50} out of 0..100 therefore leaves {0, 40} and {50, 50}, the
// latter being frames 50 to 99. Spared ranges may come unsorted or overlapping: {20, 40} with {30,
// 60} acts as 20..60. A fully spared range leaves no segment.
TEST(CalquesPlages, SegmentsCropAndRec709) {
    using P = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Cas {
        P epargnes, attendu;
    };
    for (const Cas& c : {Cas{{}, {{0, 100}}}, Cas{{{0, 10}}, {{10, 90}}}, Cas{{{90, 100}}, {{0, 90}}},
                         Cas{{{40, 50}}, {{0, 40}, {50, 50}}}, Cas{{{40, 50}, {0, 10}}, {{10, 30}, {50, 50}}},
                         Cas{{{0, 100}}, {}}, Cas{{{20, 40}, {30, 60}}, {{0, 20}, {60, 40}}}})
        EXPECT_EQ(segments({0, 100}, c.epargnes), c.attendu);
    // The crop isn't proportional to the height: 2160 and 1440 share 240, and 1080 gets half of
    // that.
    EXPECT_EQ(crop_pour(2160), 240.0);
    EXPECT_EQ(crop_pour(1440), 240.0);
    EXPECT_EQ(crop_pour(1080), 120.0);
    // Either the file name or its folder is enough. The DJI name counts even in a folder that
    // isn't the drone one, the name is also matched in lower case with no path, and P1188448.MOV
    // changes answer with its folder alone.
    EXPECT_TRUE(est_rec709("DJI_0018.MP4", "/r/06 - Cocktail/DJI_0018.MP4"));
    EXPECT_TRUE(est_rec709("mavic_01.mov", ""));
    EXPECT_FALSE(est_rec709("P1188448.MOV", "/r/06 - Cocktail/P1188448.MOV"));
    EXPECT_TRUE(est_rec709("P1188448.MOV", "/r/10 - Drone/P1188448.MOV"));
}

// --- templates ------------------------------------------------------------------------------

std::string modele_livre(const char* nom) { return read_file(dossier_modeles() / nom); }

// `niveaux` elements one inside the other, with what must not count as a level around them.
std::string imbrication(int niveaux) {
    // The comment and the CDATA hold tag-like text that opens nothing, the `/>` inside the
    // attribute value must not be taken for the end of the tag, and `<vide/>` closes itself. A
    // depth count that looked only for angle brackets would go wrong on each of these.
    std::string out = "<!-- <a> --><![CDATA[<b>]]>";
    for (int i = 0; i < niveaux; ++i) out += "<n v=\"/>\"><vide/>";
    for (int i = 0; i < niveaux; ++i) out += "</n>";
    return out;
}

TEST(ModeleCalque, ShippedTemplatesLoadAndForeignOnesAreRefused) {
    EXPECT_NO_THROW(ModeleCalque::lire(dossier_modeles() / MODELE_CALQUE, SorteModele::calque));
    EXPECT_NO_THROW(ModeleCalque::lire(dossier_modeles() / MODELE_ARBRE, SorteModele::arbre));
    const std::string arbre = modele_livre(MODELE_ARBRE);
    // Works on its own copy of the text. The search is itself checked: if the shipped template
    // changed and `de` no longer occurred, the case would otherwise run on an unaltered template
    // and fail for a misleading reason.
    auto remplace = [](std::string s, const std::string& de, const std::string& par) {
        const auto p = s.find(de);
        EXPECT_NE(p, std::string::npos) << de;
        if (p != std::string::npos) s.replace(p, de.size(), par);
        return s;
    };
    struct Cas {
        std::string texte, cause;
    };
    // Apart from the first two, each case starts from the valid tree template and breaks one
    // thing, so the expected fragment shows which check spoke. The 63-level case is refused
    // because `<In/>` already lies inside other elements, and those levels count towards the 64.
    for (const Cas& c :
         {Cas{"pas du xml <", "ce n'est pas du XML"}, Cas{"<Element/><Element/>", "un seul <Element>"},
          Cas{remplace(arbre, "<Name>Vireline — look</Name>", "<Name>Adjustment Clip</Name>"), "s'appeler"},
          Cas{remplace(arbre, "<In/>", ""), "<In>"},
          Cas{remplace(arbre, "<Start>86400</Start>", "<Start>a</Start>"), "<Start>"},
          Cas{remplace(arbre, "<MediaStartTime>", "<MediaRef>x</MediaRef><MediaStartTime>"), "MediaRef"},
          Cas{remplace(arbre, "<HasCorrection>true", "<HasCorrection>false"), "arbre à nœuds"},
          Cas{remplace(arbre, "<Name>Version 1</Name>", "<Name>Version 2</Name>"), "Version 1"},
          Cas{remplace(arbre, "<BtThumnail DbId=\"", "<BtThumnail DbId=\"zz"), "DbId"},
          // Judged before parsing: each copy is written indented, one step more per level.
          Cas{remplace(arbre, "<In/>", "<In/>" + imbrication(100000)), "imbriqué sur plus de 64 niveaux"},
          Cas{remplace(arbre, "<In/>", "<In/>" + imbrication(63)), "imbriqué sur plus de 64 niveaux"}}) {
        try {
            ModeleCalque::depuis_texte(c.texte, SorteModele::arbre, "m.xml");
            ADD_FAILURE() << c.cause;
        } catch (const ErreurModele& e) {
            const std::string m = e.what();
            // The label passed as the last argument must appear in the message between guillemets,
            // so the user can tell which template was refused.
            EXPECT_NE(m.find("« m.xml »"), std::string::npos) << m;
            EXPECT_NE(m.find(c.cause), std::string::npos) << m;
        }
    }
    // Short of the limit, the same shapes are a usable template.
    EXPECT_NO_THROW(
        ModeleCalque::depuis_texte(remplace(arbre, "<In/>", "<In/>" + imbrication(50)), SorteModele::arbre, "m.xml"));
    // The plain layer's name is not the tree's.
    EXPECT_THROW(ModeleCalque::depuis_texte(arbre, SorteModele::calque, "m.xml"), ErreurModele);
    try {
        ModeleCalque::lire("/nulle/part/modele_arbre.xml", SorteModele::arbre);
        ADD_FAILURE();
    } catch (const ErreurModele& e) {
        // A missing file has its own message, which must open with these words, distinct from the
        // refusals of a file that was read.
        EXPECT_EQ(std::string(e.what()).rfind("Modèle d'arbre à nœuds absent", 0), 0u) << e.what();
    }
}

std::string texte(const pugi::xml_node& n) {
    std::ostringstream out;
    n.print(out, " ");
    return out.str();
}

// The In of each item of an <Items> list, as the archive reader reads them.
std::vector<std::int64_t> items_piste_video_de(const pugi::xml_node& items) {
    std::vector<std::int64_t> out;
    for (pugi::xml_node el : items.children("Element"))
        out.push_back(resolve::entier_enfant(el.child("Sm2TiVideoClip"), "In"));
    return out;
}

// In follows from the start: 500 − 37 = 463. Without a second argument the copy goes at the end of
// the list; with a node, it goes before that node.
TEST(ModeleCalque, CopyTakesFreshIdsAndItsFramesWithResolvesEmptyIn) {
    const ModeleCalque m = ModeleCalque::depuis_texte(modele_livre(MODELE_ARBRE), SorteModele::arbre, "a");
    pugi::xml_document d;
    pugi::xml_node items = d.append_child("Items");
    pugi::xml_node copie = m.copier(items, {}, 500, 250);
    pugi::xml_node clip = copie.child("Sm2TiVideoClip");
    EXPECT_EQ(resolve::texte_enfant(clip, "Start"), "500");
    EXPECT_EQ(resolve::texte_enfant(clip, "Duration"), "250");
    EXPECT_EQ(resolve::texte_enfant(clip, "In"), "463");
    const std::string gabarit = modele_livre(MODELE_ARBRE), ecrit = texte(copie);
    // `p + 6` skips `DbId="` and 36 is the length of a UUID in text form. Every id of the template
    // is looked for anywhere in the copy, so a reference still pointing at an old id is caught
    // too, not just the attributes.
    for (std::size_t p = gabarit.find("DbId=\""); p != std::string::npos; p = gabarit.find("DbId=\"", p + 1)) {
        const std::string id = gabarit.substr(p + 6, 36);
        EXPECT_EQ(ecrit.find(id), std::string::npos) << "template id left: " << id;
    }
    // The version the table names active is still the one it holds.
    pugi::xml_node table = clip.child("pLmVerTable").child("ListMgt::LmVersionTable");
    // Renewing ids must keep links together: `pActive` holds the id of the version element, and
    // has to receive the same new value as that element's `DbId`.
    EXPECT_EQ(
        resolve::texte_enfant(table, "pActive"),
        std::string(table.child("Locals").child("Element").child("ListMgt::LmVersion").attribute("DbId").value()));
    // A layer starting at frame 37 has a zero In, written as Resolve does; both forms read 0.
    pugi::xml_node zero = m.copier(items, copie, 37, 10).child("Sm2TiVideoClip");
    ASSERT_TRUE(zero.child("In"));
    EXPECT_FALSE(zero.child("In").first_child()) << texte(zero.child("In"));
    EXPECT_EQ(items_piste_video_de(items), (std::vector<std::int64_t>{0, 463}));
    EXPECT_EQ(items.first_child().child("Sm2TiVideoClip").child("Start").text().as_int(), 37) << "inserted before";
    pugi::xml_document explicite;
    explicite.load_string("<c><In>0</In></c>");
    // The default of −1 separates an In that really reads 0 from one that fell back to the
    // default.
    EXPECT_EQ(resolve::entier_enfant(explicite.child("c"), "In", -1), 0);
    pugi::xml_document vide;
    vide.load_string("<c><In/></c>");
    EXPECT_EQ(resolve::entier_enfant(vide.child("c"), "In"), 0);
}

// The layer's media rate is the worked timeline's, written as Resolve writes it (the real
// media-clip-h264.drp stores its 29.97 clip as 286b55e253f83d40…, i.e. 30000/1001).
TEST(ModeleCalque, CopyWritesTheTimelinesRateAsResolveDoes) {
    const ModeleCalque m = ModeleCalque::depuis_texte(modele_livre(MODELE_ARBRE), SorteModele::arbre, "a");
    pugi::xml_document gabarit;
    gabarit.load_string(modele_livre(MODELE_ARBRE).c_str());
    const std::string du_modele =
        resolve::texte_enfant(gabarit.child("Element").child("Sm2TiVideoClip"), "MediaFrameRate");
    const std::vector<std::pair<double, std::string>> cas = {
        {25, "00000000000039400000000000000000"},
        {29.97, "286b55e253f83d400000000000000000"},
        {23.976, "872211b5dcf937400000000000000000"},
        {50, "00000000000049400000000000000000"},
        {0, du_modele},  // no rate known: the template's own
    };
    for (const auto& [cadence, hex] : cas) {
        pugi::xml_document d;
        pugi::xml_node clip = m.copier(d.append_child("Items"), {}, 100, 10, cadence).child("Sm2TiVideoClip");
        EXPECT_EQ(resolve::texte_enfant(clip, "MediaFrameRate"), hex) << cadence;
        // Exactly one rate element: the template's value is replaced, not joined by a second one.
        EXPECT_EQ(std::distance(clip.children("MediaFrameRate").begin(), clip.children("MediaFrameRate").end()), 1);
    }
}

// One lookup: the editor's captured copy wins over the shipped file, which stays the fallback.
TEST(ModeleCalque, TheEditorsCopyWinsOverTheShippedOne) {
    TempDir t;
    write_file(t / "appli" / MODELE_ARBRE, "livré");
    write_file(t / "appli" / MODELE_CALQUE, "livré");
    write_file(t / "moi" / MODELE_ARBRE, "capturé");
    EXPECT_EQ(chemin_modele(MODELE_ARBRE, t / "moi", t / "appli"), t / "moi" / MODELE_ARBRE);
    EXPECT_EQ(chemin_modele(MODELE_CALQUE, t / "moi", t / "appli"), t / "appli" / MODELE_CALQUE);
    EXPECT_EQ(chemin_modele(MODELE_ARBRE, t / "absent", t / "appli"), t / "appli" / MODELE_ARBRE);
    // An empty user folder simply means no captured copy, so the shipped file is used.
    EXPECT_EQ(chemin_modele(MODELE_ARBRE, {}, t / "appli"), t / "appli" / MODELE_ARBRE);
    // A fixed environment keeps the result independent of the variables set on the machine running
    // the tests.
    const auto env = fondation::Environnement::fixe(fondation::Systeme::Autre, t / "home",
                                                    {{"XDG_DATA_HOME", (t / "xdg").string()}});
    EXPECT_EQ(dossier_modeles_utilisateur(env), t / "xdg" / "vireline" / "couleur");
}

// --- injection -----------------------------------------------------------------------------

fs::path archive_reelle() { return vireline::test::shared_dir() / "realdata/resolve/compound-nav-r21.drp"; }

TEST(InjectionCalques, GoesIntoTheWorkedTimelinesSequenceOnly) {
    resolve::ArchiveResolve a = resolve::ArchiveResolve::lire(archive_reelle());
    ASSERT_GT(a.sequences().size(), 1u);
    const auto timelines = a.timelines();
    ASSERT_FALSE(timelines.empty());
    // The timeline whose container is not the first SeqContainer of the archive, when there is one.
    const std::string premier = a.sequences().front().id_conteneur;
    const resolve::TimelineArchive* cible = &timelines.front();
    for (const auto& t : timelines)
        if (t.id_conteneur != premier) cible = &t;
    const std::string entree = entree_sequence(a, cible->id, cible->nom);
    EXPECT_EQ(entree, "SeqContainer/" + cible->id_conteneur + ".xml");
    EXPECT_EQ(entree_sequence(a, "inconnu", cible->nom), entree) << "found by name when the id differs";
    EXPECT_THROW(entree_sequence(a, "inconnu", "personne"), std::runtime_error);

    // Snapshot of each entry's text by name, taken before any edit. It serves twice: to show that
    // the other entries are untouched, and as the reference for the round trip at the end.
    std::map<std::string, std::string> avant;
    for (const auto& e : a.entrees()) avant[e.nom] = e.contenu;
    pugi::xml_document* seq = a.document(entree);
    const int pistes = pistes_video(*seq);
    const auto v1 = items_piste_video(*seq, 1);
    ASSERT_FALSE(v1.empty());
    const ModeleCalque m = ModeleCalque::depuis_texte(modele_livre(MODELE_CALQUE), SorteModele::calque, "c");
    try {
        // Tracks are numbered from 1, so `pistes + 1` is the first one that doesn't exist. Each
        // layer is given as template, start and duration.
        injecter(*seq, {{pistes + 1, {{&m, 0, 10}}}});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "la timeline n'a pas de piste vidéo " + std::to_string(pistes + 1));
    }
    // Over a shot of V1: refused, naming it.
    try {
        injecter(*seq, {{1, {{&m, v1.front().debut, 5}}}});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(v1.front().nom), std::string::npos) << e.what();
    }
    // The end is excluded, so start + duration is the first free frame: a layer placed exactly
    // there touches the last shot without overlapping it.
    const std::int64_t fin = v1.back().debut + v1.back().duree;
    injecter(*seq, {{1, {{&m, fin, 48}}}});
    const auto apres = items_piste_video(*seq, 1);
    // One item more than at the start also shows that the two refused injections left nothing
    // behind on V1.
    ASSERT_EQ(apres.size(), v1.size() + 1);
    EXPECT_EQ(apres.back().nom, NOM_CALQUE_BANDES);
    EXPECT_EQ(apres.back().debut, fin);
    EXPECT_EQ(apres.back().duree, 48);
    for (const auto& e : a.entrees())
        if (e.nom != entree) EXPECT_EQ(e.contenu, avant[e.nom]) << e.nom << " changed";

    // Re-read from the written archive, then our layer taken out: the sequence is as it was.
    TempDir t;
    a.ecrire(t / "x.drt");
    resolve::ArchiveResolve relue = resolve::ArchiveResolve::lire(t / "x.drt");
    EXPECT_EQ(relue.version_projet(), a.version_projet());
    EXPECT_EQ(retirer_calques(*relue.document(entree)), 1);
    // Compared as text, not as a tree: adding and then removing a layer must leave no stray
    // element and no change in formatting.
    EXPECT_EQ(resolve::texte_document_xml(*relue.document(entree)), avant[entree]);
}

TEST(InjectionCalques, TheVideoClipElementIsFoundByTrackAndStart) {
    const resolve::ArchiveResolve a = resolve::ArchiveResolve::lire(archive_reelle());
    // With an empty id the sequence is found through the timeline's name.
    const pugi::xml_document* seq = a.document(entree_sequence(a, "", "ZZ_CMP_TL"));
    const auto v2 = items_piste_video(*seq, 2);
    ASSERT_EQ(v2.size(), 1u);  // the nested timeline "ZZ_INNER_TL"
    const pugi::xml_node el = element_video(*seq, 2, v2[0].debut);
    ASSERT_TRUE(el);
    EXPECT_STREQ(el.name(), "Element");
    EXPECT_EQ(resolve::texte_enfant(el.child("Sm2TiVideoClip"), "Name"), v2[0].nom);
    // The start must match exactly: one frame later is still inside the clip, yet finds nothing. A
    // track number beyond the last, or 0, gives an empty node rather than an error.
    EXPECT_FALSE(element_video(*seq, 2, v2[0].debut + 1));
    EXPECT_FALSE(element_video(*seq, pistes_video(*seq) + 1, v2[0].debut));
    EXPECT_FALSE(element_video(*seq, 0, v2[0].debut));
}

TEST(InjectionCalques, IntoV2OfTwoEmptyVideoTracksLeavesSoundAlone) {
    resolve::ArchiveResolve a = resolve::ArchiveResolve::nouvelle("P", {"21.0.4.0005", "17"}, 17);
    const std::string id = a.ajouter_timeline("T", 25, 90000, 100);
    a.ajouter_piste(id, resolve::TypePisteArchive::video);
    const std::string entree = entree_sequence(a, id, "T");
    // Fetched after the second video track is added, so that the document being edited has both.
    pugi::xml_document* seq = a.document(entree);
    ASSERT_EQ(pistes_video(*seq), 2);
    std::ostringstream son_avant, son_apres;
    // Printed before and after the injection, so any change in the audio tracks shows up as a text
    // difference.
    seq->document_element().child("AudioTrackVec").print(son_avant);
    const ModeleCalque m = ModeleCalque::depuis_texte(modele_livre(MODELE_CALQUE), SorteModele::calque, "c");
    injecter(*seq, {{2, {{&m, 90000, 100}}}});
    seq->document_element().child("AudioTrackVec").print(son_apres);
    EXPECT_EQ(son_apres.str(), son_avant.str());
    EXPECT_TRUE(items_piste_video(*seq, 1).empty());
    ASSERT_EQ(items_piste_video(*seq, 2).size(), 1u);
    // In is computed from the absolute timeline frame, not from the layer's offset within the
    // timeline. With the 37 frames seen in the copy test, that is 90000 − 37 = 89963.
    EXPECT_EQ(items_piste_video(*seq, 2).front().entree, 90000 - DECALAGE_IN);
}

}  // namespace
}  // namespace vireline::ostravel::couleur::test
