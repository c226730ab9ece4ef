// Model downloads against a local HTTPS server with a certificate made for the test.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <thread>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/modeles/session.h"
#include "ostravel/modeles/telechargement.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::visages {
namespace {

using namespace modeles;

namespace fs = std::filesystem;
using test::TempDir;

// Each test gets its own instance of this fixture, hence a fresh certificate, server, port, cache
// folder and request count. The server answers from its own threads while the test body acts as
// the client, so whatever a handler changes must tolerate concurrent access.
class ServeurHttps : public ::testing::Test {
protected:
    void SetUp() override {
        const auto r = fondation::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                       (certs_ / "cle.pem").string(), "-out", (certs_ / "cert.pem").string(), "-days",
                                       "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_EQ(r.returncode, 0) << r.stderr_text;
        serveur_ = std::make_unique<httplib::SSLServer>((certs_ / "cert.pem").c_str(), (certs_ / "cle.pem").c_str());
        ASSERT_TRUE(serveur_->is_valid());
        serveur_->Get("/modeles/petit.onnx", [this](const httplib::Request&, httplib::Response& res) {
            ++requetes_;
            res.set_content(corps_, "application/octet-stream");
        });
        // This route serves a real model because the test that uses it goes on to create a session
        // from the body. The pause keeps the first download open long enough for a second thread
        // to ask for the same model.
        serveur_->Get("/modeles/yunet.onnx", [this](const httplib::Request&, httplib::Response& res) {
            ++requetes_;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both threads are waiting by now
            res.set_content(test::read_file(test::shared_dir() / "models" / "yunet_2023mar.onnx"),
                            "application/octet-stream");
        });
        // The three-second silence outlasts the one-second limit that the failure test sets for
        // this file.
        serveur_->Get("/modeles/lent.onnx", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            res.set_content("trop tard", "text/plain");
        });
        // The response announces 100000 bytes but sends 1000. Returning false makes httplib
        // abandon the transfer, so the client sees a body shorter than announced.
        serveur_->Get("/modeles/coupe.onnx", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
                const std::string debut(1000, 'x');
                sink.write(debut.data(), debut.size());
                return false;  // the connection drops before the end
            });
        });
        // The system picks a free port, so concurrent runs do not collide. Binding before the
        // thread starts means port_ is settled before any address is built from it.
        port_ = serveur_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        fil_ = std::thread([this] { serveur_->listen_after_bind(); });
        while (!serveur_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // GoogleTest also calls this when an ASSERT in SetUp has failed, so the server may be null and
    // the thread never started. Stopping comes before joining because listen_after_bind() returns
    // only once the server stops, and destroying a joinable thread would end the process.
    void TearDown() override {
        if (serveur_) serveur_->stop();
        if (fil_.joinable()) fil_.join();
    }

    std::string adresse(const std::string& nom) const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/modeles/" + nom;
    }
    OptionsTelechargement options(int delai_s = 60) const {
        return {certs_ / "cert.pem", std::chrono::seconds(delai_s)};
    }
    // The folder holds exactly these names.
    static std::vector<std::string> contenu(const fs::path& dossier) { return test::noms_dans(dossier); }

    // Kept apart from the cache, so the key and certificate never show up when a test lists what a
    // download left there.
    TempDir certs_{"vireline_certs_"};
    TempDir cache_{"vireline_cache_"};
    std::unique_ptr<httplib::SSLServer> serveur_;
    std::thread fil_;
    int port_ = 0;
    // Counts only requests that reach the petit.onnx and yunet.onnx handlers; the slow, cut and
    // unknown routes leave it unchanged.
    std::atomic<int> requetes_{0};
    // 200003 bytes with a distinct ending, so a comparison fails if the tail is lost. It is not a
    // valid model, which the corrupt-model test relies on.
    std::string corps_ = std::string(200000, 'm') + "fin";
};

TEST_F(ServeurHttps, WholeBodyLandsUnderTheFinalNameReplacingAnyOlderFile) {
    // A file left by an older version's partial download is not one of ours: it stays.
    test::write_file(cache_ / "petit.part", "reste d'une tentative précédente, plus long ou plus court");
    test::write_file(cache_ / "petit.onnx", "ancien modèle");
    telecharger(adresse("petit.onnx"), cache_ / "petit.onnx", options());
    EXPECT_EQ(test::read_file(cache_ / "petit.onnx"), corps_);
    EXPECT_EQ(contenu(cache_.path()), (std::vector<std::string>{"petit.onnx", "petit.part"}));
}

TEST_F(ServeurHttps, TwoFetchesOfOneModelAtOnceBothLandWhole) {
    // Analysis workers are separate processes: each may fetch the same model into the same
    // cache. Each writes its own hidden file, and the name always holds a whole body.
    std::vector<std::thread> fils;
    // Failures are counted inside the threads because an exception escaping a std::thread would
    // terminate the whole test program.
    std::atomic<int> echecs{0};
    for (int i = 0; i < 2; ++i) {
        fils.emplace_back([&] {
            try {
                telecharger(adresse("petit.onnx"), cache_ / "petit.onnx", options());
            } catch (const std::exception&) {
                ++echecs;
            }
        });
    }
    for (auto& f : fils) f.join();
    EXPECT_EQ(echecs, 0);
    // Direct calls to telecharger() do not share a transfer: two calls make two requests, whereas
    // session() below makes one for two callers.
    EXPECT_EQ(requetes_, 2);
    EXPECT_EQ(test::read_file(cache_ / "petit.onnx"), corps_);
    EXPECT_EQ(contenu(cache_.path()), std::vector<std::string>{"petit.onnx"});
}

TEST_F(ServeurHttps, AFolderThatCannotHoldTheModelFailsBeforeAnyRequest) {
    const fs::path absent = cache_ / "absent" / "petit.onnx";
    try {
        telecharger(adresse("petit.onnx"), absent, options());
        FAIL() << "no folder to write into";
    } catch (const TelechargementImpossible& e) {
        EXPECT_NE(std::string(e.what()).find("Téléchargement du modèle petit.onnx impossible"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(requetes_, 0);
    EXPECT_TRUE(contenu(cache_.path()).empty());
}

TEST_F(ServeurHttps, FailuresLeaveNoFileBehind) {
    // Each case breaks at a different stage: no route, so a 404; no answer within the limit; a
    // body that stops after 1000 of 100000 bytes. The message must give both the cause and the
    // file.
    struct Cas {
        std::string nom;
        int delai_s;
        std::string message;
    } cas[] = {
        {"absent.onnx", 60, "HTTP 404"},
        {"lent.onnx", 1, "aucune réponse pendant 1 s"},
        {"coupe.onnx", 60, "coupée avant la fin"},
    };
    for (const Cas& c : cas) {
        try {
            telecharger(adresse(c.nom), cache_ / c.nom, options(c.delai_s));
            ADD_FAILURE() << c.nom << " : pas d'erreur";
        } catch (const TelechargementImpossible& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Téléchargement du modèle " + c.nom + " impossible"),
                      std::string::npos);
        }
        // Checked inside the loop, so a leftover file is reported against the download that left
        // it.
        EXPECT_TRUE(contenu(cache_.path()).empty()) << c.nom;
    }
}

TEST_F(ServeurHttps, AnUntrustedCertificateIsRefused) {
    // Without the test's certificate the system's store does not know this server.
    EXPECT_THROW(telecharger(adresse("petit.onnx"), cache_ / "petit.onnx", {}), TelechargementImpossible);
    EXPECT_TRUE(contenu(cache_.path()).empty());
    // Plain HTTP is not even tried.
    try {
        telecharger("http://127.0.0.1:" + std::to_string(port_) + "/modeles/petit.onnx", cache_ / "petit.onnx",
                    options());
        ADD_FAILURE();
    } catch (const TelechargementImpossible&) {
    }
    EXPECT_EQ(requetes_, 0);
    // The environment is built by hand, so the real one plays no part. Here the plain HTTP address
    // is refused while the source is being worked out, before any download is asked for.
    fondation::Environnement env = fondation::Environnement::fixe(fondation::Systeme::Autre, cache_.path(),
                                                                  {{VARIABLE_ADRESSE, "http://exemple.org/"}});
    EXPECT_THROW(source_modeles(env), std::runtime_error);
}

TEST_F(ServeurHttps, TwoThreadsAskingAtOnceShareOneDownloadAndOneSession) {
    SourceModeles source;
    source.dossier = cache_ / "modeles";
    source.adresse = "https://127.0.0.1:" + std::to_string(port_) + "/modeles/";
    source.certificats = certs_ / "cert.pem";
    const ModeleOnnx modele{"YuNet", "yunet.onnx", "yunet.onnx"};
    // The counter is compared with its earlier value because other tests in the same process may
    // already have loaded models.
    const int avant = chargements_effectues();
    std::shared_ptr<SessionOnnx> a, b;
    std::thread t1([&] { a = session(modele, source); });
    std::thread t2([&] { b = session(modele, source); });
    t1.join();
    t2.join();
    EXPECT_EQ(requetes_, 1);
    ASSERT_TRUE(a);
    // This compares pointers: both threads must hold the very same session, not two equal ones.
    // Reading a and b is sound only after both joins.
    EXPECT_EQ(a, b);
    EXPECT_EQ(chargements_effectues(), avant + 1);
    EXPECT_EQ(contenu(source.dossier), std::vector<std::string>{"yunet.onnx"});
    // Later uses reuse the session without asking the server.
    EXPECT_EQ(session(modele, source), a);
    EXPECT_EQ(requetes_, 1);
}

TEST_F(ServeurHttps, AFailedLoadIsTriedAgainAndACorruptModelSaysSo) {
    SourceModeles source;
    source.dossier = cache_ / "modeles";
    source.adresse = "https://127.0.0.1:" + std::to_string(port_) + "/modeles/";
    source.certificats = certs_ / "cert.pem";
    const ModeleOnnx absent{"Absent", "absent.onnx", "absent.onnx"};
    EXPECT_THROW(session(absent, source), TelechargementImpossible);
    EXPECT_THROW(session(absent, source), TelechargementImpossible);  // not remembered as a failure forever
    // The served body is not an ONNX graph: the session cannot be created, with the model named.
    const ModeleOnnx faux{"Faux", "petit.onnx", "petit.onnx"};
    // The download itself succeeds here and the failure comes when the session is created. Looking
    // for "Le modèle Faux" tells this error from a download error, which names the file instead of
    // the model's label.
    try {
        session(faux, source);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Le modèle Faux"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vireline::ostravel::visages
