#pragma once
// The browser mode: the page and the Api served on 127.0.0.1 only, on a free port, behind a
// random token that every request carries as the first segment of its path
// (http://127.0.0.1:PORT/TOKEN/...), so that no other page or local user can drive it.
// Page callbacks go to the page as server-sent events.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/fenetre/fenetre.h"

namespace httplib {
class Server;
}

namespace vireline::app {
class Api;
}

namespace vireline::app::fenetre {

// 32 random bytes from the system, as 64 lower-case hexadecimal digits.
std::string jeton_aleatoire();
// Compares in a time that does not depend on where the texts differ.
bool egal_temps_constant(const std::string& a, const std::string& b);

class ServeurNavigateur : public Fenetre {
public:
    // `au_chargement` runs once, on a thread of its own, when the page first listens for events.
    ServeurNavigateur(Api& api, std::filesystem::path ui_dir, std::function<void()> au_chargement = {});
    ~ServeurNavigateur() override;

    // Binds 127.0.0.1 on a free port and starts serving. Raises when nothing can be bound.
    int demarrer();
    void arreter();
    int port() const { return port_; }
    const std::string& jeton() const { return jeton_; }
    // "http://127.0.0.1:PORT/TOKEN/"
    std::string adresse() const;

    void appeler_page(const std::string& fonction, const nlohmann::json& arguments) override;
    std::optional<std::filesystem::path> choisir_dossier() override;
    std::optional<std::filesystem::path> choisir_fichier(const std::string& filtre) override;

private:
    struct Abonne {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::string> evenements;
        bool ferme = false;
    };
    void installer_routes();
    std::shared_ptr<Abonne> abonner();
    void desabonner(const std::shared_ptr<Abonne>& abonne);

    Api& api_;
    std::filesystem::path dossier_ui_;
    std::function<void()> au_chargement_;
    std::string jeton_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> serveur_;
    std::thread ecoute_;
    std::atomic<bool> ecoute_finie_{false};  // the listening loop returned (or never started)
    std::thread chargement_;

    std::mutex abonnes_mutex_;
    std::set<std::shared_ptr<Abonne>> abonnes_;
    std::deque<std::string> en_attente_;  // events sent while no page listens
    bool charge_ = false;
    bool arrete_ = false;
};

// `vireline --navigateur [folder] [--analyser] [--sans-navigateur]`; returns the exit status.
int run_navigateur(const std::vector<std::string>& args);

}  // namespace vireline::app::fenetre
