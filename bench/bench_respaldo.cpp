// The backup of a large database: respaldar_db through the dispatcher (copy, check of the copy,
// rename), then, on the backup it wrote, the plain copy and each of the two checks SQLite offers
// alone, to see what the check adds to a backup and what the other check would.
//
//   bench_respaldo [CFDIS] [DIRECTORY]        (1000000 CFDIs by default)
//
// The data are those of the report benchmark (invoices with their items and taxes, payments,
// payroll). A given directory keeps its corvan.db for later runs (generating a million CFDIs
// takes minutes); the backups go beside it and are removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "generador_reportes.h"
#include "llamada.h"
#include "memoria.h"
#include "setup.h"

using namespace corvan;
namespace fs = std::filesystem;
using reloj = std::chrono::steady_clock;

namespace {

constexpr int VECES = 3;

double ms_desde(reloj::time_point t0) { return std::chrono::duration<double, std::milli>(reloj::now() - t0).count(); }

struct Medida {
    double mejor_ms = 0, mediana_ms = 0, pico_mib = 0;
};

Medida medir(const std::function<void()>& paso) {
    std::vector<double> tiempos;
    medida::reiniciar_pico();
    for (int i = 0; i < VECES; ++i) {
        const auto t0 = reloj::now();
        paso();
        tiempos.push_back(ms_desde(t0));
    }
    std::sort(tiempos.begin(), tiempos.end());
    return {tiempos.front(), tiempos[tiempos.size() / 2], medida::pico_mib()};
}

void imprimir(const char* que, const Medida& m) {
    std::printf("%-44s %10.1f %10.1f %9.1f\n", que, m.mejor_ms, m.mediana_ms, m.pico_mib);
}

void morir(const std::string& texto) {
    std::fprintf(stderr, "%s\n", texto.c_str());
    std::exit(1);
}

void respaldar(Aplicacion& app, const fs::path& destino) {
    std::optional<Respuesta> r;
    auto resolutor = std::make_shared<Resolutor>("respaldar_db", [&r](Respuesta x) { r = std::move(x); });
    invoke_handler(Llamada{Peticion{"respaldar_db", json{{"destino", destino.string()}}, &app}, resolutor});
    if (!r || !r->exito) morir("respaldar_db falló: " + (r ? r->cuerpo : std::string("sin respuesta")));
}

Db abrir(const fs::path& ruta) {
    sqlite3* crudo = nullptr;
    const int rc = sqlite3_open_v2(ruta.c_str(), &crudo, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db db(crudo);
    if (rc != SQLITE_OK) morir(ruta.string() + ": " + sqlite3_errstr(rc));
    return db;
}

// A check on a fresh connection, as the backup runs it on the copy it has just written.
void revisar(const fs::path& ruta, const char* pragma) {
    Db db = abrir(ruta);
    auto st = Sentencia::preparar(db.get(), pragma);
    if (!st) morir(st.error());
    auto fila = st->paso();
    if (!fila || !*fila) morir(std::string(pragma) + ": sin respuesta");
    if (st->texto(0).value_or("") != "ok") morir(std::string(pragma) + ": " + st->texto(0).value_or(""));
}

void copiar(sqlite3* origen, const fs::path& ruta) {
    fs::remove(ruta);
    Db copia = abrir(ruta);
    sqlite3_backup* b = sqlite3_backup_init(copia.get(), "main", origen, "main");
    if (!b) morir(sqlite3_errmsg(copia.get()));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) morir(sqlite3_errstr(rc));
}

}  // namespace

int main(int argc, char** argv) {
    const int total = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const bool conservar = argc > 2;
    const fs::path dir = conservar ? fs::path(argv[2]) : fs::temp_directory_path() /
                                                             ("corvan-bench-respaldo-" + std::to_string(::getpid()));
    if (!conservar) fs::remove_all(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    Aplicacion app;
    if (auto r = setup_hook(app); !r) morir(r.error().mensaje);
    const fs::path base = dir / "com.corvan.app" / ARCHIVO_BASE;
    {
        auto g = app.estado()->bloquear();
        std::int64_t ya = 0;
        if (auto st = Sentencia::preparar(g->db(), "SELECT COUNT(*) FROM cfdi"); st && *st->paso())
            ya = st->entero(0).value_or(0);
        if (ya == 0) {
            const auto t0 = reloj::now();
            (void)ejecutar_lote(g->db(), "BEGIN");
            bench::Generador gen{g->db()};
            gen.generar(total);
            (void)ejecutar_lote(g->db(), "COMMIT");
            std::printf("generating %d CFDIs: %.1f s\n", total, ms_desde(t0) / 1000);
            ya = total;
        }
        (void)ejecutar_lote(g->db(), "PRAGMA wal_checkpoint(TRUNCATE)");
        std::printf("%lld CFDIs, corvan.db %.0f MiB\n\n", static_cast<long long>(ya),
                    static_cast<double>(fs::file_size(base)) / (1 << 20));
    }

    const fs::path respaldo = dir / "respaldo.db";
    const fs::path copia = dir / "copia-sola.db";
    std::printf("%-44s %10s %10s %9s\n", "step", "best ms", "median ms", "peak MiB");
    imprimir("respaldar_db (copy, integrity_check, rename)", medir([&] { respaldar(app, respaldo); }));
    imprimir("the copy alone (backup API)", medir([&] {
                 auto g = app.estado()->bloquear();
                 copiar(g->db(), copia);
             }));
    imprimir("PRAGMA quick_check on the backup", medir([&] { revisar(respaldo, "PRAGMA quick_check(1)"); }));
    imprimir("PRAGMA integrity_check on the backup", medir([&] { revisar(respaldo, "PRAGMA integrity_check(1)"); }));
    fs::remove(respaldo);
    fs::remove(copia);
    if (!conservar) fs::remove_all(dir);
    return 0;
}
