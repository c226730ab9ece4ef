/*
 * Exercises the browser mode over real loopback connections, from the random token to the finished
 * command. Serveur joins an Api and a ServeurNavigateur in this process, and the tests reach it
 * with an HTTP client through a path that begins with the token. Operations go in as POST requests
 * under api/, while calls towards the page come out as events on the evenements stream. Two
 * helpers look at the system itself: one reads the kernel's table of listening sockets, the other
 * tries to connect. The last test starts the executable and learns its address from what it
 * prints.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/api.h"
#include "app/fenetre/navigateur.h"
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

fs::path ui_dir() { return fs::path(VIRELINE_SOURCE_DIR) / "ui"; }

// The answers of the comparison are checked, not the time it takes. A token cut to 63 digits and
// one with a digit added must both differ from the full one, so a match on the common part is not
// enough.
TEST(BrowserToken, RandomHexAndConstantTimeCompare) {
    const std::string a = jeton_aleatoire(), b = jeton_aleatoire();
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{64}"))) << a;
    EXPECT_NE(a, b);
    EXPECT_TRUE(egal_temps_constant(a, a));
    EXPECT_FALSE(egal_temps_constant(a, b));
    EXPECT_FALSE(egal_temps_constant(a, a.substr(0, 63)));
    EXPECT_FALSE(egal_temps_constant(a + "0", a));
    EXPECT_FALSE(egal_temps_constant("", a));
    EXPECT_TRUE(egal_temps_constant("", ""));
}

// Serves the project's real ui folder and counts in chargements how often the load hook runs. The
// counter is atomic and declared before serveur, whose hook refers to it.
struct Serveur {
    test::DialoguesScriptes dialogues;
    Api api{OptionsApi{.dialogues = &dialogues, .ouvrir = [](const fs::path&) {}}};
    std::atomic<int> chargements{0};
    ServeurNavigateur serveur{api, ui_dir(), [this] { ++chargements; }};
    // Attaching the window and starting the server share one initialiser so that client, declared
    // next, already has a port to connect to.
    int port = (api.set_fenetre(&serveur), serveur.demarrer());
    httplib::Client client{"127.0.0.1", port};
    ~Serveur() {
        api.set_fenetre(nullptr);
        serveur.arreter();
    }
    std::string base() const { return "/" + serveur.jeton() + "/"; }
};

TEST(BrowserMode, EveryRequestNeedsTheToken) {
    Serveur s;
    EXPECT_TRUE(std::regex_match(s.serveur.adresse(), std::regex("http://127\\.0\\.0\\.1:\\d+/[0-9a-f]{64}/")));
    std::string wrong = s.serveur.jeton();
    wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
    // Covers no token, a wrong digit, a token one digit short and one with a letter in front. The
    // POST appends "api/version" to each path, so some become odd names such as
    // "/index.htmlapi/version"; these must get 403 as well, not 404.
    for (const std::string& path :
         std::vector<std::string>{"/", "/index.html", "/api/version", "/" + wrong + "/", "/" + wrong + "/evenements",
                                  "/" + s.serveur.jeton().substr(0, 63) + "/", "/x" + s.serveur.jeton() + "/"}) {
        auto get = s.client.Get(path);
        ASSERT_TRUE(get) << path;
        EXPECT_EQ(get->status, 403) << path;
        auto post = s.client.Post(path + "api/version", "{}", "application/json");
        ASSERT_TRUE(post) << path;
        EXPECT_EQ(post->status, 403) << path;
    }
    auto page = s.client.Get(s.base());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script src=\"pont.js\"></script>"), std::string::npos);
    // The token is part of the page's address, so a Referer header would carry it to any site the
    // page links to or loads from.
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
    auto script = s.client.Get(s.base() + "pont.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    // %2F is an encoded slash: once decoded, the path climbs out of the ui folder. It must get the
    // same 404 as a file that does not exist.
    auto outside = s.client.Get(s.base() + "..%2F..%2FCMakeLists.txt");
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->status, 404);
    EXPECT_EQ(s.client.Get(s.base() + "absent.js")->status, 404);
}

TEST(BrowserMode, OperationsAnswerJsonAndFailuresAreRecords) {
    Serveur s;
    auto version = s.client.Post(s.base() + "api/version", "{}", "application/json");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    EXPECT_EQ(json::parse(version->body), s.api.version());
    // A failure of the Api is its record; only a request that is not one is rejected.
    auto unknown = s.client.Post(s.base() + "api/effacer", "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 200);
    EXPECT_EQ(json::parse(unknown->body), (json{{"ok", false}, {"message", "Opération inconnue : « effacer »."}}));
    auto garbage = s.client.Post(s.base() + "api/version", "{pas du json", "application/json");
    ASSERT_TRUE(garbage);
    EXPECT_EQ(garbage->status, 500);
    auto chooser = s.client.Post(s.base() + "api/choisir", "{}", "application/json");
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->status, 200);
    EXPECT_EQ(json::parse(chooser->body),
              (json{{"ok", false},
                    {"message", "Pas de sélecteur de dossier dans le navigateur : tape le chemin du dossier."}}))
        << "no native chooser in the browser";
}

// Reads /proc/net/tcp{,6}: the local addresses listening on `port`.
std::set<std::string> listening_addresses(int port) {
    std::set<std::string> out;
    for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(file);
        std::string line;
        // The first line of each table holds the column titles.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = local.rfind(':');
            // State 0A is a listening TCP socket, and the port is written in hexadecimal: 8080
            // appears as 1F90, hence the base 16.
            if (state == "0A" && std::stoi(local.substr(colon + 1), nullptr, 16) == port) {
                out.insert(local.substr(0, colon));
            }
        }
    }
    return out;
}

// Whether a connection to `addr` is accepted within two seconds. Where a firewall drops the
// packets instead of refusing them, a blocking connect would wait for minutes: an answer that
// never comes is no connection either.
bool se_connecte(const sockaddr_in& addr) {
    // Non-blocking, so connect returns at once with EINPROGRESS and poll can set the time limit.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool connecte = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (!connecte && errno == EINPROGRESS) {
        pollfd attente{fd, POLLOUT, 0};
        if (::poll(&attente, 1, 2000) == 1) {
            // Writable only means that the attempt is over, whether it worked or not; SO_ERROR
            // tells which, with 0 for a connection made.
            int erreur = 0;
            socklen_t taille = sizeof erreur;
            connecte = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erreur, &taille) == 0 && erreur == 0;
        }
    }
    ::close(fd);
    return connecte;
}

TEST(BrowserMode, OnlyLoopbackIsBound) {
    Serveur s;
    EXPECT_EQ(listening_addresses(s.serveur.port()), std::set<std::string>{"0100007F"});
    // Any other address of this machine refuses the connection.
    ifaddrs* list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    int tried = 0;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface can have no address at all, so the pointer is tested before the family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        sockaddr_in addr = *reinterpret_cast<sockaddr_in*>(a->ifa_addr);
        // The first octet decides: every 127.x.x.x address is loopback and is left out.
        if ((ntohl(addr.sin_addr.s_addr) >> 24) == 127) continue;
        addr.sin_port = htons(static_cast<uint16_t>(s.serveur.port()));
        EXPECT_FALSE(se_connecte(addr)) << a->ifa_name;
        ++tried;
    }
    ::freeifaddrs(list);
    // Kept in the test report because a machine with loopback alone goes through the loop without
    // trying anything.
    RecordProperty("other_addresses_tried", tried);
}

TEST(BrowserMode, CallbacksArriveAsServerSentEvents) {
    Serveur s;
    // Sent before any page listens: kept for the first one.
    s.serveur.appeler_page("lancerAnalyse", json::array());
    // Guards received, which the listener thread appends to while the test searches it.
    std::mutex m;
    std::string received;
    std::atomic<bool> stop{false};
    // Get does not return while the event stream stays open, so it needs its own thread.
    std::thread listener([&] {
        httplib::Client c("127.0.0.1", s.serveur.port());
        c.set_read_timeout(20, 0);
        c.Get(s.base() + "evenements", [&](const char* data, size_t n) {
            std::lock_guard lock(m);
            received.append(data, n);
            return !stop.load();
        });
    });
    // The stream is the only request made here, so the hook having run shows that a page is
    // listening. The next call is then sent to an open stream, unlike the first one.
    ASSERT_TRUE(test::wait_until([&] { return s.chargements.load() == 1; }, 5s));
    s.serveur.appeler_page("progression", json{3, 10, 42, "Église.mp4"});
    auto seen = [&](const std::string& text) {
        std::lock_guard lock(m);
        return received.find(text) != std::string::npos;
    };
    EXPECT_TRUE(
        test::wait_until([&] { return seen("data: {\"arguments\":[],\"fonction\":\"lancerAnalyse\"}\n\n"); }, 5s));
    EXPECT_TRUE(test::wait_until(
        [&] { return seen("data: {\"arguments\":[3,10,42,\"\\u00c9glise.mp4\"],\"fonction\":\"progression\"}\n\n"); },
        5s))
        << received;
    // Set before the last event goes out: the receiver reads the flag only when data arrives, and
    // answering false there ends its Get, which lets join return.
    stop = true;
    s.serveur.appeler_page("resultat", json{json::object()});  // wakes the stream so it sees the stop
    s.serveur.arreter();
    listener.join();
    EXPECT_EQ(s.chargements.load(), 1) << "the load hook runs once";
}

TEST(BrowserMode, TheRealCommandServesAndStopsOnSigterm) {
    test::TempDir home;
    ostravel::fondation::SpawnOptions spawn;
    // A temporary HOME keeps the command away from the files of whoever runs the tests.
    spawn.extra_env = {{"HOME", home.path().string()}};
    spawn.pipe_stderr = false;
    auto app = ostravel::fondation::ChildProcess::spawn(
        {test::vireline_exe().string(), "--navigateur", "--sans-navigateur"}, spawn);
    std::string out;
    char buffer[512];
    std::smatch m;
    const std::regex address("http://127\\.0\\.0\\.1:(\\d+)/([0-9a-f]{64})/");
    // The address may arrive in pieces. The pattern demands the slash after the port and the one
    // after the 64 digits, so a half-received address does not match. The match points into out,
    // which must therefore stay unchanged while m is in use.
    while (!std::regex_search(out, m, address)) {
        const ssize_t n = ::read(app.stdout_fd(), buffer, sizeof buffer);
        // A read of 0 means the command closed its output; failing here shows what it printed
        // instead of looping for ever.
        ASSERT_GT(n, 0) << out;
        out.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_NE(out.find("Vireline est ouvert dans le navigateur : "), std::string::npos);
    httplib::Client c("127.0.0.1", std::stoi(m[1]));
    EXPECT_EQ(c.Get("/")->status, 403);
    EXPECT_EQ(c.Post("/" + m[2].str() + "/api/version", "{}", "application/json")->status, 200);
    app.signal(SIGTERM);
    // The signal must lead to an orderly end with exit code 0.
    EXPECT_EQ(app.wait(), 0);
}

}  // namespace
}  // namespace vireline::app::fenetre
