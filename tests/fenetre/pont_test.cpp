/*
 * Checks the glue around the window without opening one: C++ values become the text of a script
 * call, dropped URIs become local paths, command-line words become options, and an escaping
 * exception becomes an alert and an exit code. The functions are called directly, and the alert
 * goes to a scripted object that records what it was asked to show.
 */
#include <gtest/gtest.h>

#include "app/fenetre/fenetre.h"
#include "app/fenetre/modes.h"
#include "support/dialogues_scriptes.h"

namespace vireline::app::fenetre {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(PageCall, ScriptTextWithJsonArgumentsNonAsciiEscaped) {
    EXPECT_EQ(texte_appel_page("lancerAnalyse", json::array()), "lancerAnalyse()");
    EXPECT_EQ(texte_appel_page("progression", json{3, 10, 42, "Église.mp4"}),
              "progression(3,10,42,\"\\u00c9glise.mp4\")");
    EXPECT_EQ(texte_appel_page("echec", json{"L'analyse a échoué", "</script>\"x\"", "/a/Vireline.log"}),
              "echec(\"L'analyse a \\u00e9chou\\u00e9\",\"</script>\\\"x\\\"\",\"/a/Vireline.log\")");
    // The outer braces make an array with one object in it, hence a single argument. Its keys come
    // out sorted, "message" before "ok", whatever order they were written in.
    EXPECT_EQ(texte_appel_page("dossierChoisi", json{{{"ok", false}, {"message", "non"}}}),
              "dossierChoisi({\"message\":\"non\",\"ok\":false})");
}

TEST(Drops, OnlyLocalFileUrisGivePaths) {
    EXPECT_EQ(chemins_depuis_uris({"file:///home/moi/Rushs%20du%20samedi/\r\n", "file:///x/C%C3%A9line.mp4"}),
              (std::vector<fs::path>{"/home/moi/Rushs du samedi/", "/x/Céline.mp4"}));
    EXPECT_EQ(chemins_depuis_uris({"file://localhost/tmp/a"}), std::vector<fs::path>{"/tmp/a"});
    // Each text is tried alone and must give no path: another scheme, a foreign host, plain text,
    // a bad, NUL or cut-off escape, and the empty string.
    for (const std::string uri : {"https://example.org/a.mp4", "file://serveur/partage/a.mp4", "texte glissé",
                                  "file:///bad%zzescape", "file:///nul%00byte", "file:///trunc%4", ""}) {
        EXPECT_TRUE(chemins_depuis_uris({uri}).empty()) << uri;
    }
}

TEST(WindowModes, ArgumentsAfterFenetre) {
    struct Case {
        std::vector<std::string> args;
        std::optional<fs::path> folder;
        bool analyse;
    };
    // The first path wins over a later one, the flag counts wherever it stands, and an option such
    // as --sans-navigateur is not mistaken for a folder.
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{"/rushs"}, fs::path("/rushs"), false},
        {{"--analyser", "/rushs"}, fs::path("/rushs"), true},
        {{"/rushs", "--analyser", "/autre"}, fs::path("/rushs"), true},
        {{"--sans-navigateur", "--analyser"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto a = lire_arguments_fenetre(c.args);
        EXPECT_EQ(a.dossier, c.folder);
        EXPECT_EQ(a.analyser, c.analyse);
    }
}

TEST(WindowModes, LastResortAlertNamesTheJournal) {
    EXPECT_EQ(message_erreur_inattendue("/home/moi/.local/state/vireline/Vireline.log"),
              "Erreur inattendue.\n\nLe détail est dans :\n/home/moi/.local/state/vireline/Vireline.log");
    test::DialoguesScriptes d;
    EXPECT_EQ(avec_alerte_de_dernier_recours(d, [] { return 0; }), 0);
    EXPECT_TRUE(d.vus.empty());
    // The explicit int is needed: a lambda that only throws would otherwise be deduced to return
    // void.
    EXPECT_EQ(avec_alerte_de_dernier_recours(d, []() -> int { throw std::runtime_error("disque plein"); }), 1);
    ASSERT_EQ(d.textes("alert").size(), 1u);
    EXPECT_EQ(d.textes("alert")[0].rfind("Erreur inattendue.\n\nLe détail est dans :\n", 0), 0u);
    EXPECT_TRUE(d.textes("alert")[0].ends_with("Vireline.log"));
}

}  // namespace
}  // namespace vireline::app::fenetre
