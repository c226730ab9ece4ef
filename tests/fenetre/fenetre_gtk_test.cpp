// The WebKitGTK window, in this process, on a display (run under Xvfb by the
// fenetre_xvfb test; skipped where no display can be opened).
#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/api.h"
#include "app/dialogues_gtk.h"
#include "app/fenetre/fenetre_gtk.h"
#include "derush/travailleur.h"
#include "fenetre/pointeur_x11.h"
#include "ostravel/fondation/processus.h"
#include "support/dialogues_scriptes.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace vireline::app::fenetre {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

fs::path artifacts_dir() {
    const fs::path dir = vireline::test::test_media_dir().parent_path() / "fenetre-artifacts";
    fs::create_directories(dir);
    return dir;
}

// Timers of the running test: taken away when it ends, since they refer to its locals.
std::vector<guint>& minuteurs_du_test() {
    static std::vector<guint> ids;
    return ids;
}

void retirer_minuteurs_du_test() {
    for (guint id : minuteurs_du_test()) {
        if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(source);
    }
    minuteurs_du_test().clear();
}

// Re-arms itself every `period_ms` on the window's thread until `step` answers true.
void repeter(guint period_ms, std::function<bool()> step) {
    auto* f = new std::function<bool()>(std::move(step));
    minuteurs_du_test().push_back(g_timeout_add_full(
        G_PRIORITY_DEFAULT, period_ms,
        [](gpointer data) -> gboolean {
            return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        f, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); }));
}

// A one-shot safety timer that is taken away when its test ends (it refers to the test's locals).
class Minuteur {
public:
    Minuteur(guint delay_ms, std::function<void()> action) : action_(std::move(action)) {
        id_ = g_timeout_add(
            delay_ms,
            [](gpointer self) -> gboolean {
                auto* m = static_cast<Minuteur*>(self);
                m->id_ = 0;
                m->action_();
                return G_SOURCE_REMOVE;
            },
            this);
    }
    ~Minuteur() {
        if (id_) g_source_remove(id_);
    }
    Minuteur(const Minuteur&) = delete;
    Minuteur& operator=(const Minuteur&) = delete;

private:
    std::function<void()> action_;
    guint id_ = 0;
};

// Polls a page expression until it is not null; then hands its JSON to `then`.
void attendre_valeur(FenetreGtk& f, const std::string& expression, std::function<void(json)> then) {
    auto pending = std::make_shared<bool>(false);
    repeter(150, [&f, expression, then, pending] {
        if (*pending) return false;
        *pending = true;
        f.evaluer(expression, [then, pending](std::optional<std::string> value) {
            *pending = false;
            if (!value) return;
            const json j = json::parse(*value, nullptr, false);
            if (!j.is_discarded() && !j.is_null()) {
                *pending = true;  // done: keep the poll from starting again
                then(j);
            }
        });
        return *pending && false;
    });
}

// Children of this process that are analysis workers or ffmpeg (the web view has helper
// processes of its own, which are not counted).
std::vector<pid_t> workers_or_ffmpeg() {
    std::vector<pid_t> out;
    for (pid_t pid : test::children_of(::getpid())) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(derush::DRAPEAU_TRAVAILLEUR) != std::string::npos ||
            cmdline.find("ffmpeg") != std::string::npos) {
            out.push_back(pid);
        }
    }
    return out;
}

fs::path small_clip() {
    return test::generated_media("fenetre_gtk.mp4", {"-f", "lavfi", "-i", "testsrc2=size=128x72:rate=25", "-t", "0.8",
                                                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
}

class FenetreGtkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!webview_disponible(&why)) GTEST_SKIP() << why;
    }
    void TearDown() override { retirer_minuteurs_du_test(); }
};

TEST_F(FenetreGtkTest, OpensOnAFolderAnalysesToTheSummaryAndClosesClean) {
    test::TempDir rushes("vireline_fenetre_");
    for (const char* name : {"C0001.MP4", "C0002.MP4", "C0003.MP4"}) test::copy_to(small_clip(), rushes / name);
    test::copy_to(test::blurred_clip(1.0), rushes / "C0004.MP4");

    test::DialoguesScriptes dialogues;
    std::ostringstream journal;
    Api api(OptionsApi{.dialogues = &dialogues, .ouvrir = [](const fs::path&) {}, .workers = 2, .journal = &journal});
    json summary, styles, refused, dropped;
    bool screenshot = false;
    OptionsFenetreGtk options;
    options.dossier = rushes.path();
    options.analyser = true;
    options.page = fs::path(VIRELINE_SOURCE_DIR) / "ui" / "index.html";
    options.apres_chargement = [&](FenetreGtk& f) {
        // A call through the bridge, answered; another, refused with a failure record.
        f.evaluer(
            "vireline_pont.appeler('styles').then(v => window.__styles = v); "
            "vireline_pont.appeler('effacer_tout').then(r => window.__refus = r); 0",
            [](auto) {});
        attendre_valeur(f, "window.__styles || null", [&](json j) { styles = j; });
        attendre_valeur(f, "window.__refus || null", [&](json j) { refused = j; });
        // The summary as the page received it through `resultat`.
        attendre_valeur(f, "window.Vireline.etat.resume", [&](json j) {
            summary = j;
            f.capture(artifacts_dir() / "fenetre-resume.png", [&](bool ok) {
                screenshot = ok;
                // A drop of a file gives its folder to the page, with the result its report keeps.
                f.deposer_uris({"text/plain-ignored", "file://" + (rushes / "C0004.MP4").string()});
                attendre_valeur(f,
                                "(window.Vireline.etat.dossier && window.Vireline.etat.resume && "
                                "window.Vireline.etat.resume.repris) ? window.Vireline.etat.dossier : null",
                                [&](json d) {
                                    dropped = d;
                                    f.fermer();
                                });
            });
        });
    };
    FenetreGtk fenetre(api, options);
    Minuteur garde(90000, [&] {
        ADD_FAILURE() << "the window did not finish in 90 s";
        fenetre.fermer();
    });
    EXPECT_EQ(fenetre.executer(), 0);

    ASSERT_TRUE(summary.is_object()) << journal.str();
    EXPECT_EQ(summary["total"], 4);
    EXPECT_EQ(summary["top"].size(), 3u);
    EXPECT_EQ(summary["par_sequence"], false);
    EXPECT_EQ(styles, api.styles());
    EXPECT_EQ(refused, (json{{"ok", false}, {"message", "Opération inconnue : « effacer_tout »."}}));
    EXPECT_EQ(dropped["chemin"], rushes.path().string());
    EXPECT_EQ(dropped["resultat"]["total"], 4);
    EXPECT_EQ(dropped["resultat"]["clips"].size(), 4u);
    EXPECT_TRUE(screenshot);
    EXPECT_GT(fs::file_size(artifacts_dir() / "fenetre-resume.png"), 1000u);
    EXPECT_EQ(dialogues.textes("notify"), std::vector<std::string>{"Analyse terminée."});
    EXPECT_TRUE(workers_or_ffmpeg().empty());
}

TEST_F(FenetreGtkTest, ClosingDuringTheAnalysisLeavesNoWorkerAndNoFfmpeg) {
    test::TempDir tools_dir;
    test::SleepingTools tools(tools_dir.path());
    test::TempDir rushes;
    for (int i = 0; i < 4; ++i) test::write_file(rushes / ("c" + std::to_string(i) + ".mp4"), "x");
    test::DialoguesScriptes dialogues;
    std::ostringstream journal;
    Api api(OptionsApi{.dialogues = &dialogues, .ouvrir = [](const fs::path&) {}, .workers = 2, .journal = &journal});
    OptionsFenetreGtk options;
    options.dossier = rushes.path();
    options.analyser = true;
    options.page = fs::path(VIRELINE_SOURCE_DIR) / "ui" / "index.html";
    options.apres_chargement = [&](FenetreGtk& f) {
        repeter(50, [&] {
            if (tools.started().size() < 2) return false;
            f.fermer();
            return true;
        });
    };
    FenetreGtk fenetre(api, options);
    Minuteur garde(60000, [&] {
        ADD_FAILURE() << "the analysis never started";
        fenetre.fermer();
    });
    EXPECT_EQ(fenetre.executer(), 0);
    ASSERT_EQ(tools.started().size(), 2u);
    for (auto [ffmpeg, worker] : tools.started()) {
        EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(ffmpeg); }, 2s)) << "ffmpeg " << ffmpeg;
        EXPECT_FALSE(test::process_alive(worker)) << "worker " << worker;
    }
    EXPECT_TRUE(workers_or_ffmpeg().empty());
    EXPECT_FALSE(api.analyse_en_cours());
    EXPECT_TRUE(dialogues.textes("notify").empty()) << "a stopped analysis is silent";
}

void donner_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
    gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

// A real drag and drop under X: a small source window offers a clip's URI, the pointer
// (driven through XTest, as a user's hand would) carries it onto the web view and lets go.
TEST_F(FenetreGtkTest, DroppingAFileFromAnotherWindowOpensItsFolder) {
    test::TempDir rushes("vireline_depot_");
    test::copy_to(small_clip(), rushes / "Carte A" / "C0001.MP4");
    const std::string uri = "file://" + (rushes / "Carte A" / "C0001.MP4").string();
    test::DialoguesScriptes dialogues;
    Api api(OptionsApi{.dialogues = &dialogues, .ouvrir = [](const fs::path&) {}});
    json dropped;
    GtkWidget* source = nullptr;
    OptionsFenetreGtk options;
    options.page = fs::path(VIRELINE_SOURCE_DIR) / "ui" / "index.html";
    bool accueil = false;
    options.apres_chargement = [&](FenetreGtk& f) {
        f.capture(artifacts_dir() / "fenetre-accueil.png", [&](bool ok) { accueil = ok; });
        source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(source), 900, 20);
        gtk_window_set_default_size(GTK_WINDOW(source), 100, 100);
        GtkWidget* box = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(source), box);
        GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-data-get", G_CALLBACK(donner_uri), const_cast<char*>(uri.c_str()));
        gtk_widget_show_all(source);
        auto step = std::make_shared<int>(0);
        repeter(100, [&f, step] {
            const int s = (*step)++;
            int vx = 0, vy = 0;
            gdk_window_get_origin(gtk_widget_get_window(f.vue_pour_essais()), &vx, &vy);
            if (s == 3) test::pointeur_vers(950, 70);
            if (s == 4) test::bouton_gauche(true);
            // Moves in steps towards the middle of the page, the button held.
            if (s >= 5 && s < 15) {
                test::pointeur_vers(950 + (vx + 300 - 950) * (s - 4) / 10, 70 + (vy + 250 - 70) * (s - 4) / 10);
            }
            if (s == 17) test::bouton_gauche(false);
            return s >= 17;
        });
        attendre_valeur(f, "window.Vireline.etat.dossier", [&](json d) {
            dropped = d;
            f.fermer();
        });
    };
    FenetreGtk fenetre(api, options);
    Minuteur garde(30000, [&] {
        ADD_FAILURE() << "no drop arrived in 30 s";
        fenetre.fermer();
    });
    EXPECT_EQ(fenetre.executer(), 0);
    if (source) gtk_widget_destroy(source);
    EXPECT_EQ(dropped["chemin"], (rushes / "Carte A").string());
    EXPECT_EQ(dropped["nb"], 1);
    EXPECT_TRUE(accueil);
}

// The GTK question window: Return answers the default button, Escape (closing) answers nothing.
TEST_F(FenetreGtkTest, QuestionWindowReturnGivesTheDefaultEscapeGivesNothing) {
    struct Case {
        const char* key;
        std::string default_label;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {"Return", "Voir le rapport", "Voir le rapport"},
        {"Return", "Trier les fichiers", "Trier les fichiers"},
        {"Escape", "Voir le rapport", std::nullopt},
    };
    DialoguesGtk dialogues;
    for (const auto& c : cases) {
        auto key = std::make_shared<std::string>(c.key);
        // The dialog runs its own loop; the key is typed once it is shown.
        repeter(600, [key] {
            // Without a window manager the key goes to the window under the pointer: the
            // dialog is centred on the screen.
            GdkRectangle screen{};
            gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
            test::pointeur_vers(screen.x + screen.width / 2, screen.y + screen.height / 2);
            test::touche(key->c_str());
            return true;
        });
        Minuteur garde(15000, [] {
            ADD_FAILURE() << "the key did not reach the dialog";
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w; w = w->next) {
                if (GTK_IS_DIALOG(w->data)) gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
            }
            g_list_free(windows);
        });
        EXPECT_EQ(dialogues.ask("Dérush terminé.\n\nTrier réellement les fichiers ?",
                                {"Voir le rapport", "Trier les fichiers"}, c.default_label),
                  c.answer)
            << c.key << " / " << c.default_label;
    }
}

// The real command: `vireline --fenetre FOLDER --analyser`, closed (SIGTERM closes the window)
// while its workers are decoding.
TEST_F(FenetreGtkTest, TheRealCommandOpensOnAFolderAndClosesWithoutLeftovers) {
    test::TempDir tools_dir;
    test::SleepingTools tools(tools_dir.path());  // inherited by the application and its workers
    test::TempDir home;
    test::TempDir rushes;
    for (int i = 0; i < 3; ++i) test::write_file(rushes / ("c" + std::to_string(i) + ".mp4"), "x");
    ostravel::fondation::SpawnOptions spawn;
    spawn.extra_env = {{"HOME", home.path().string()}};
    spawn.pipe_stdout = false;
    spawn.pipe_stderr = false;
    auto app = ostravel::fondation::ChildProcess::spawn(
        {test::vireline_exe().string(), "--fenetre", rushes.path().string(), "--analyser"}, spawn);
    ASSERT_TRUE(test::wait_until([&] { return tools.started().size() >= 2; }, 60s)) << "the analysis did not start";
    const auto started = tools.started();
    for (auto [ffmpeg, worker] : started) EXPECT_EQ(test::process_alive(worker), true);
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0);
    for (auto [ffmpeg, worker] : started) {
        EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(ffmpeg); }, 2s)) << "ffmpeg " << ffmpeg;
        EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(worker); }, 2s)) << "worker " << worker;
    }
}

}  // namespace
}  // namespace vireline::app::fenetre
