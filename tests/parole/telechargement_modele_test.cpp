// First-use download of a speech model against a local HTTPS server (certificate made for the
// test): the file takes its name only when whole and matching its size and checksum.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <thread>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/parole/empreinte_fichier.h"
#include "ostravel/parole/modeles_parole.h"
#include "support/temp_dir.h"

namespace vireline::ostravel::parole {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each test gets a fresh fixture, so its certificate, its cache folder and the request counter,
// starting from 0, are its own.
class ServeurModeles : public ::testing::Test {
protected:
    // The order matters: the certificate must exist before the server loads it, and the port is
    // bound before the thread starts so that source() can name it. A failed assertion leaves SetUp
    // early and skips the test body, but TearDown still runs.
    void SetUp() override {
        // The certificate signs itself, so the same file can serve as the client's authority. It
        // names the IP address as a subject alternative name because the client connects by
        // address, and the key has no passphrase, so the server can load it unattended.
        const auto r = fondation::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                       (certs_ / "cle.pem").string(), "-out", (certs_ / "cert.pem").string(), "-days",
                                       "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_EQ(r.returncode, 0) << r.stderr_text;
        serveur_ = std::make_unique<httplib::SSLServer>((certs_ / "cert.pem").c_str(), (certs_ / "cle.pem").c_str());
        ASSERT_TRUE(serveur_->is_valid());
        // This runs on the server's thread while the test reads the counter, which is why
        // requetes_ is atomic.
        serveur_->Get("/parole/ggml-essai.bin", [this](const httplib::Request&, httplib::Response& res) {
            ++requetes_;
            res.set_content(corps_, "application/octet-stream");
        });
        port_ = serveur_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        fil_ = std::thread([this] { serveur_->listen_after_bind(); });
        while (!serveur_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

        // The reference checksum comes from the system's own tool.
        test::write_file(certs_ / "corps", corps_);
        const auto somme = fondation::run({"sha256sum", (certs_ / "corps").string()});
        ASSERT_EQ(somme.returncode, 0);
        // sha256sum prints the 64 hex digits first and the file name after them.
        sha256_ = somme.stdout_text.substr(0, 64);
    }
    // stop() must come before join(), since the thread stays in listen_after_bind until then. Both
    // checks cover a SetUp that ended before the server or the thread existed.
    void TearDown() override {
        if (serveur_) serveur_->stop();
        if (fil_.joinable()) fil_.join();
    }
    SourceParole source() const {
        SourceParole s;
        s.dossier = cache_ / "modeles";
        s.adresse_base = "https://127.0.0.1:" + std::to_string(port_) + "/parole/";
        s.certificats = certs_ / "cert.pem";
        s.delai = std::chrono::seconds(20);
        return s;
    }
    // The model's own address is under .invalid, a domain reserved never to resolve, so a download
    // can only succeed through the adresse_base of source().
    ModeleParole modele(std::string sha256, std::optional<std::uintmax_t> taille) const {
        return {"essai",  "ggml-essai.bin",  "https://exemple.invalid/ggml-essai.bin",
                "sha256", std::move(sha256), taille};
    }
    // The directory iterator throws on an absent folder, so even after a refusal these tests need
    // assurer_modele to have made it.
    std::vector<std::string> contenu() const {
        std::vector<std::string> noms;
        for (const auto& e : fs::directory_iterator(cache_ / "modeles")) noms.push_back(e.path().filename().string());
        return noms;
    }

    TempDir certs_{"vireline_certs_"};
    TempDir cache_{"vireline_cache_"};
    std::unique_ptr<httplib::SSLServer> serveur_;
    std::thread fil_;
    int port_ = 0;
    std::atomic<int> requetes_{0};
    std::string corps_ = std::string(300000, 'g') + "fin du modèle";
    std::string sha256_;
};

TEST_F(ServeurModeles, AMatchingFileIsPlacedOnceAndThenUsedWithoutAsking) {
    const fs::path chemin = assurer_modele(modele(sha256_, corps_.size()), source());
    EXPECT_EQ(chemin, cache_ / "modeles" / "ggml-essai.bin");
    EXPECT_EQ(test::read_file(chemin), corps_);
    EXPECT_EQ(contenu(), std::vector<std::string>{"ggml-essai.bin"});
    EXPECT_EQ(empreinte_fichier(chemin, "sha256"), sha256_);
    // The second call must return the same path while the counter stays at 1: the file already in
    // place is used without a request.
    EXPECT_EQ(assurer_modele(modele(sha256_, corps_.size()), source()), chemin);
    EXPECT_EQ(requetes_.load(), 1);
}

TEST_F(ServeurModeles, AFileThatDoesNotMatchNeverTakesTheModelsName) {
    struct Cas {
        const char* nom;
        std::string sha256;
        std::optional<std::uintmax_t> taille;
        const char* raison;
    };
    // Each case can fail for one reason only: the first gives no size, and the second has the
    // right checksum but expects 300015 bytes where 300014 are served.
    const std::vector<Cas> cas = {
        {"checksum", std::string(64, '0'), std::nullopt, "empreinte sha256"},
        {"size", sha256_, corps_.size() + 1, "octets au lieu de"},
    };
    for (const Cas& c : cas) {
        try {
            assurer_modele(modele(c.sha256, c.taille), source());
            ADD_FAILURE() << c.nom << ": a wrong file was accepted";
        } catch (const ModeleParoleAbsent& e) {
            EXPECT_NE(std::string(e.what()).find(c.raison), std::string::npos) << e.what();
        }
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(contenu().empty()) << c.nom << ": " << contenu().front();
    }
}

TEST_F(ServeurModeles, AnUncheckedCertificateIsRefused) {
    SourceParole sans_confiance = source();
    sans_confiance.certificats.reset();  // the system's authorities do not know the test's certificate
    EXPECT_THROW(assurer_modele(modele(sha256_, corps_.size()), sans_confiance), ModeleParoleAbsent);
    EXPECT_TRUE(contenu().empty());
}

}  // namespace
}  // namespace vireline::ostravel::parole
