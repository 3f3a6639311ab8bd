/*
 * Drives the bridge that takes JSON messages from the page and gives back one JSON envelope for
 * each. A message is parsed, its command is run either by the application or, when the name has a
 * dot, by a registered plug-in after a permission check, and the result goes to a callback that
 * may be called on another thread. A mailbox class gathers those callbacks so that tests can wait
 * for them. The later tests hold the serial worker busy on purpose to show which work is queued
 * there and which returns to the thread that delivered the message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "setup.h"
#include "shell/configuracion.h"
#include "shell/enchufes.h"
#include "shell/minisign.h"
#include "shell/puente.h"

using namespace corvan;
using namespace corvan::shell;
namespace fs = std::filesystem;

namespace {

TEST(Mensaje, LecturaYSobre) {
    auto m = leer_mensaje(R"({"cmd":"get_config","args":{"key":"xml_dir"}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cmd, "get_config");
    EXPECT_EQ(m->args, json::parse(R"({"key":"xml_dir"})"));
    // Absent and null arguments both become an empty object, so code that handles a command can
    // look up its keys without testing for null first.
    EXPECT_EQ(leer_mensaje(R"({"cmd":"obtener_cfdis"})")->args, json::object());
    EXPECT_EQ(leer_mensaje(R"({"cmd":"obtener_cfdis","args":null})")->args, json::object());
    // Valid JSON is not enough: it must be an object whose "cmd" is a string, so a list, a bare
    // string and a numeric "cmd" are refused.
    for (const char* malo : {"", "no es json", "[]", "\"get_config\"", R"({"args":{}})", R"({"cmd":5})"})
        EXPECT_FALSE(leer_mensaje(malo)) << malo;

    // The value is already JSON text and goes into the envelope as it stands: "b" stays ahead of
    // "a" and nothing is quoted again.
    EXPECT_EQ(sobre_respuesta(Respuesta{true, R"({"b":1,"a":[2]})"}), R"({"ok":true,"value":{"b":1,"a":[2]}})");
    EXPECT_EQ(sobre_respuesta(Respuesta{true, "null"}), R"({"ok":true,"value":null})");
    // The error must be JSON text as well, so a plain message is first quoted and escaped with
    // texto_json.
    EXPECT_EQ(sobre_respuesta(Respuesta{false, texto_json("Error: \"x\"")}), R"({"ok":false,"error":"Error: \"x\""})");
}

// Collects the replies of the bridge, whichever thread gives them.
class Buzon {
public:
    // The returned function keeps a pointer to this mailbox, so the mailbox must outlive every
    // call that still owes an answer.
    std::function<void(std::string)> entregar() {
        return [this](std::string s) {
            std::lock_guard l(m_);
            llegadas_.push_back(std::move(s));
            cv_.notify_all();
        };
    }
    // Waits until at least n replies have come, then parses all of them in order of arrival. After
    // 20 seconds it records a failure and returns what there is, so a lost answer fails the test
    // instead of hanging it.
    std::vector<json> esperar(std::size_t n) {
        std::unique_lock l(m_);
        EXPECT_TRUE(cv_.wait_for(l, std::chrono::seconds(20), [&] { return llegadas_.size() >= n; }));
        std::vector<json> out;
        for (const auto& s : llegadas_) out.push_back(json::parse(s));
        return out;
    }
    // With no reply at all, at(0) throws and ends the test.
    json una() { return esperar(1).at(0); }
    std::size_t cuantas() {
        std::lock_guard l(m_);
        return llegadas_.size();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> llegadas_;
};

class Puenteo : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("corvan-puente-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        casa_ = base_ / "casa";
        fs::create_directories(casa_);
        ::setenv("XDG_DATA_HOME", (base_ / "datos").c_str(), 1);
        // XDG_DATA_HOME must be set before this call, so that the application starts on the test's
        // own data folder and not on the user's.
        ASSERT_TRUE(setup_hook(app_));
        // Registered with no commands: "opener.open_url" is allowed by the table yet has nothing
        // to run, which a test below relies on.
        puente_.registrar_enchufe("opener", {});
        puente_.registrar_enchufe("fs", comandos_fs(puente_, alcance_));
    }
    void TearDown() override { fs::remove_all(base_); }

    // Sends one message and returns its answer. The short pause after the answer gives a second,
    // unwanted one time to arrive before the count is checked.
    json llamar(const std::string& mensaje) {
        Buzon b;
        puente_.recibir(mensaje, b.entregar());
        json r = b.una();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(b.cuantas(), 1u) << "more than one answer for " << mensaje;
        return r;
    }
    json llamar(const std::string& cmd, const json& args) { return llamar(json{{"cmd", cmd}, {"args", args}}.dump()); }

    static json error(const std::string& texto) { return json{{"ok", false}, {"error", texto}}; }

    fs::path base_, casa_;
    Aplicacion app_;
    ContextoApp contexto_ = construir_contexto();
    // The order of these members matters: the scope and the bridge are built from the context and
    // the application above them, and are destroyed before them.
    AlcanceRutas alcance_{contexto_.alcance_fs, {{"HOME", (fs::temp_directory_path() / "x").string()}}};
    Puente puente_{app_, contexto_.permisos, "main"};
};

// The application's own commands have no plug-in prefix and need no entry in the permission table.
// The value set by the first call is read back by the second, so the two must stay in this order.
TEST_F(Puenteo, ComandosPropiosSinPermiso) {
    EXPECT_EQ(llamar("set_config", {{"key", "rfc_default"}, {"value", "AAA010101AAA"}}), json::parse(R"({"ok":true,"value":null})"));
    EXPECT_EQ(llamar("get_config", {{"key", "rfc_default"}}), json::parse(R"({"ok":true,"value":"AAA010101AAA"})"));
    EXPECT_EQ(llamar("get_config", json::object()),
              error("invalid args `key` for command `get_config`: command get_config missing required key key"));
    EXPECT_EQ(llamar("no_existe", json::object()), error("Command no_existe not found"));
    // A message without "args" gets the same error as one with empty arguments.
    EXPECT_EQ(llamar(R"({"cmd":"get_config"})"),
              error("invalid args `key` for command `get_config`: command get_config missing required key key"));
}

TEST_F(Puenteo, EnchufesFueraDeLaTablaSeRechazan) {
    // Permission is checked before the command is looked up: "nada.nada" exists nowhere, yet the
    // answer says that it is not allowed, not that it was not found.
    for (const char* cmd : {"fs.remove", "opener.open_path", "process.spawn", "shell.execute", "nada.nada"})
        EXPECT_EQ(llamar(cmd, json::object()), error(std::string(cmd) + " not allowed by the permissions of window main")) << cmd;
    // In the table but not provided by this program.
    EXPECT_EQ(llamar("app.version", json::object()), error("Command app.version not found"));
    EXPECT_EQ(llamar("opener.open_url", {{"url", "https://sat.gob.mx"}}), error("Command opener.open_url not found"));
}

// Messages that cannot be read still get an answer, since the caller would otherwise wait forever.
// One that is an object but lacks "cmd" gets a more exact error.
TEST_F(Puenteo, MensajesMalFormadosTambienSeContestan) {
    EXPECT_EQ(llamar(""), error("the bridge expects the JSON text of an object {cmd, args}"));
    EXPECT_EQ(llamar("[1,2]"), error("the bridge expects the JSON text of an object {cmd, args}"));
    EXPECT_EQ(llamar(R"({"args":{}})"), error("the bridge message has no command name `cmd`"));
}

TEST_F(Puenteo, EscribirArchivoPorElPuente) {
    // The fixture's own scope has another folder as its home, so this test builds a scope and a
    // bridge of its own around "casa".
    AlcanceRutas alcance(contexto_.alcance_fs, {{"HOME", casa_.string()}});
    Puente p(app_, contexto_.permisos, "main");
    p.registrar_enchufe("fs", comandos_fs(p, alcance));
    auto llamar_en = [&](const json& args) {
        Buzon b;
        p.recibir(json{{"cmd", "fs.write_file"}, {"args", args}}.dump(), b.entregar());
        return b.una();
    };
    const fs::path dentro = casa_ / "reporte.xlsx";
    // The bytes include a zero and values that are not valid UTF-8, which is why file data crosses
    // the bridge as Base64 and not as plain JSON text.
    const std::string bytes("PK\x03\x04\x00\xff\xfe", 7);
    EXPECT_EQ(llamar_en({{"path", dentro.string()}, {"data", a_base64(bytes)}}), json::parse(R"({"ok":true,"value":null})"));
    std::ifstream f(dentro, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), bytes);

    const fs::path fuera = base_ / "fuera.txt";
    EXPECT_EQ(llamar_en({{"path", fuera.string()}, {"data", a_base64("x")}}), error("forbidden path: " + fuera.string()));
    EXPECT_FALSE(fs::exists(fuera));
    alcance.agregar(fuera);  // as the save dialog does with the path the user chose
    // The same call that was refused now succeeds without registering the commands again, so they
    // consult this very scope object and not a copy taken earlier.
    EXPECT_EQ(llamar_en({{"path", fuera.string()}, {"data", a_base64("x")}}), json::parse(R"({"ok":true,"value":null})"));
    EXPECT_TRUE(fs::exists(fuera));

    // A relative path has an error text of its own, which gives the reason.
    EXPECT_EQ(llamar_en({{"path", "relativo.txt"}, {"data", ""}}),
              error("forbidden path: relativo.txt (the path must be absolute)"));
    // The path is allowed here, so the error comes from the data alone.
    EXPECT_EQ(llamar_en({{"path", dentro.string()}, {"data", "no es base64!"}}),
              error("invalid args for command fs.write_file: `data` is not Base64 text"));
    EXPECT_EQ(llamar_en({{"data", ""}}), error("invalid args for command fs.write_file: missing field `path`"));
    EXPECT_EQ(llamar_en({{"path", 5}, {"data", ""}}),
              error("invalid args for command fs.write_file: invalid type: integer `5`, expected a string"));
}

// Calls overlap and answers come back in any order, but each call gets exactly one.
TEST_F(Puenteo, MuchasLlamadasALaVez) {
    Buzon b;
    constexpr int N = 200;
    for (int i = 0; i < N; ++i) {
        // The commands take turns among a success, an unknown command and a refusal by permission,
        // so the three ways of answering overlap.
        const std::string cmd = i % 3 == 0 ? "get_config" : i % 3 == 1 ? "no_existe" : "fs.remove";
        // A char, not "k": GCC 12 warns falsely (-Wrestrict) of a literal put before a temporary string.
        puente_.recibir(json{{"cmd", cmd}, {"args", {{"key", 'k' + std::to_string(i)}}}}.dump(), b.entregar());
    }
    const auto r = b.esperar(N);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b.cuantas(), static_cast<std::size_t>(N));
    int ok = 0;
    for (const auto& x : r) ok += x.at("ok").get<bool>();
    // The multiples of three from 0 to 198 are the successes: (200 + 2) / 3 gives 67. The keys
    // were never set, and reading an unset key is a success with a null value.
    EXPECT_EQ(ok, (N + 2) / 3);
}

// Commands that run at once never run on the thread that hands the message over.
TEST_F(Puenteo, ComandosInmediatosEnElTrabajadorSerie) {
    std::atomic<bool> bloqueado{true};
    // Occupies the serial worker until the flag is cleared, so whatever is queued after it cannot
    // run yet.
    puente_.serie().lanzar([&] {
        while (bloqueado) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Buzon b;
    puente_.recibir(R"({"cmd":"get_config","args":{"key":"x"}})", b.entregar());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b.cuantas(), 0u);  // waiting its turn on the worker, the caller was not held
    // The flag must be cleared before waiting for the reply, or the wait would run into its time
    // limit with the worker still blocked.
    bloqueado = false;
    EXPECT_EQ(b.una(), json::parse(R"({"ok":true,"value":null})"));
}

// A long message (a workbook's rows) is read on the serial worker, so the thread that hands it
// over is not held while it is read; it is answered as a short one would be.
TEST_F(Puenteo, MensajeLargoSeLeeEnElTrabajadorSerie) {
    // The filler alone is as long as the limit, so the messages built around it are longer than
    // the limit.
    const std::string relleno(Puente::MENSAJE_LARGO, 'x');
    std::atomic<bool> bloqueado{true};
    puente_.serie().lanzar([&] {
        while (bloqueado) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Buzon b;
    puente_.recibir(json{{"cmd", "get_config"}, {"args", {{"key", "x"}, {"relleno", relleno}}}}.dump(), b.entregar());
    // The filler stands without quotes, so this text is broken JSON. That can be found only by
    // parsing it, which has to wait for the worker too.
    puente_.recibir("{\"cmd\":\"get_config\",\"args\":" + relleno + "}", b.entregar());  // not JSON
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b.cuantas(), 0u);
    bloqueado = false;
    auto r = b.esperar(2);
    // The test does not depend on which reply comes first. Sorting by the dumped text puts the
    // failure ahead of the success.
    std::sort(r.begin(), r.end(), [](const json& x, const json& y) { return x.dump() < y.dump(); });
    EXPECT_EQ(r[0], error("the bridge expects the JSON text of an object {cmd, args}"));
    EXPECT_EQ(r[1], json::parse(R"({"ok":true,"value":null})"));
}

// A plug-in command read on the worker goes back to the handing-over thread to run.
TEST_F(Puenteo, EnchufeDeMensajeLargoVuelveAlHiloQueLoEntrego) {
    AlcanceRutas alcance(contexto_.alcance_fs, {{"HOME", casa_.string()}});
    Puente p(app_, contexto_.permisos, "main");
    p.registrar_enchufe("fs", comandos_fs(p, alcance));
    std::mutex m;
    std::vector<std::function<void()>> llevados;
    // Stands in for the plug-in thread: it stores the work it is handed instead of running it, so
    // the test decides when the write happens.
    p.al_hilo_de_enchufes([&](std::function<void()> trabajo) {
        std::lock_guard g(m);
        llevados.push_back(std::move(trabajo));
    });
    const fs::path destino = casa_ / "grande.bin";
    const std::string bytes(Puente::MENSAJE_LARGO, 'z');
    Buzon b;
    p.recibir(json{{"cmd", "fs.write_file"}, {"args", {{"path", destino.string()}, {"data", a_base64(bytes)}}}}.dump(), b.entregar());
    // This short message names the same file with empty data. It is answered while the long one is
    // still held back, so the file is empty until the stored work replaces it.
    p.recibir(json{{"cmd", "fs.write_file"}, {"args", {{"path", destino.string()}, {"data", ""}}}}.dump(), b.entregar());
    EXPECT_EQ(b.una(), json::parse(R"({"ok":true,"value":null})"));  // the short one, not sent back
    // Polls for up to about 2.5 seconds. The lock is released before each sleep so that the worker
    // can add its entry.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard g(m);
            if (!llevados.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The work is taken out under the lock but run after releasing it, so the lock is not held
    // during the write.
    std::function<void()> trabajo;
    {
        std::lock_guard g(m);
        ASSERT_EQ(llevados.size(), 1u);
        trabajo = std::move(llevados.front());
    }
    EXPECT_EQ(b.cuantas(), 1u);  // read, but not run until the thread takes it
    trabajo();
    // Replies are kept in order of arrival, so the last one belongs to the long message. The size
    // checked next shows that its data was written after the empty one.
    EXPECT_EQ(b.esperar(2).back(), json::parse(R"({"ok":true,"value":null})"));
    EXPECT_EQ(fs::file_size(destino), bytes.size());
}

}  // namespace
