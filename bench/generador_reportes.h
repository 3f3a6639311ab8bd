// Report data written straight into the tables, as the CFDI store would leave it: three years
// (2022 to 2024) of issued and received invoices (some in dollars, some PPD with their payments),
// credit notes, payment complements and payroll receipts of one or more taxpayers. Used by the
// report benchmark and by the test that compares the report statements over generated data.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "db.h"

namespace corvan::bench {

// Fills the CFDI tables through seven prepared inserts, without building or parsing XML. generar
// prepares them and then makes one CFDI per row number: it draws the kind, inserts the cfdi row
// and then its taxes, items, payments or payroll rows. PPD invoices are queued with their totals
// so that later payment rows can settle them. The caller supplies an open connection whose tables
// exist and, for speed, a surrounding transaction, since generar opens none. A failed insert ends
// the process.
inline constexpr const char* RFC = "TAX010101AB1";

// A three-letter prefix, six digits, the letter A and two digits make 12 characters: TAX and 7
// give TAX000007A07. The cut at 12 matters only from n = 1000000 on, where the number takes a
// seventh digit.
inline std::string rfc_de(const char* prefijo, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%06dA%02d", prefijo, n, n % 100);
    return std::string(buf).substr(0, 12);
}

// The first group is n itself, so different numbers give different UUIDs; the product in the last
// group may wrap at 32 bits without harm to that. For n = 1 the result is
// 00000001-1234-4ABC-8DEF-000000001EEF.
inline std::string uuid_de(std::uint32_t n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-1234-4ABC-8DEF-%012X", n, static_cast<std::uint32_t>(n * 7919u));
    return buf;
}

struct Generador {
    // Borrowed: nothing here closes it, and it must stay open while the statements are in use. It
    // comes first because callers initialise the struct with just the handle in braces.
    sqlite3* db;
    int contribuyentes = 1;  // the taxpayers whose CFDIs share the database; RFC is the first
    // For the comparison of statements: times on the hour (so that many CFDIs share an instant),
    // rows without an exchange rate, CFDIs with two IVA transfers, payroll receipts with two
    // perceptions of one code, and fewer suppliers, so that each has several CFDIs a month.
    bool variado = false;
    // The fixed seed repeats the same data for the same options and total. The standard leaves the
    // algorithm of the distributions to each library, so another library may give other rows. The
    // state carries over from one call of generar to the next.
    std::mt19937_64 azar{20240601};
    // Empty until preparar runs; the insert helpers dereference them without a test, so they may
    // be called only after it.
    std::optional<Sentencia> cfdi, impuesto, concepto, pago, nomina, percepcion, deduccion;
    std::vector<std::pair<std::string, double>> ppd_pendientes;  // uuid, total

    // Both ends are included, so entre(1, 100) compared with p by less-or-equal is true p per cent
    // of the time.
    int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); }
    // Rounds to cents at the source, so the amounts stored and the taxes worked out from them
    // start from the same figure.
    double monto(double a, double b) {
        return std::round(std::uniform_real_distribution<double>(a, b)(azar) * 100) / 100;
    }

    void preparar() {
        // Parameter 4 appears twice, so the issue date and the stamping date are equal. The tables
        // must exist by now, as SQLite compiles a statement against the schema.
        cfdi = *Sentencia::preparar(db,
                                    "INSERT INTO cfdi (uuid, tipo, estatus, version, fecha, fecha_timbrado, rfc_emisor,"
                                    " nombre_emisor, rfc_receptor, nombre_receptor, uso_cfdi, subtotal, descuento,"
                                    " total, moneda, tipo_cambio, metodo_pago, forma_pago, lugar_expedicion, serie,"
                                    " folio) VALUES (?1, ?2, ?3, '4.0', ?4, ?4, ?5, ?6, ?7, ?8, 'G03', ?9, 0, ?10,"
                                    " ?11, ?12, ?13, '03', '64000', ?14, ?15)");
        impuesto = *Sentencia::preparar(db,
                                        "INSERT INTO impuesto_cfdi (uuid_cfdi, tipo, traslado_retencion, tasa, importe,"
                                        " base_impuesto) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        concepto = *Sentencia::preparar(db,
                                        "INSERT INTO concepto_cfdi (uuid_cfdi, clave_prod_serv, descripcion, cantidad,"
                                        " clave_unidad, unidad, valor_unitario, importe, descuento)"
                                        " VALUES (?1, '84111506', ?2, ?3, 'E48', 'Servicio', ?4, ?5, 0)");
        pago = *Sentencia::preparar(db,
                                    "INSERT INTO pago_documento (uuid_cfdi_pago, uuid_doc, num_parcialidad,"
                                    " imp_saldo_ant, imp_pagado, imp_saldo_insoluto, moneda_dr, fecha_pago)"
                                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'MXN', ?7)");
        nomina = *Sentencia::preparar(db,
                                      "INSERT INTO nomina_cfdi (uuid_cfdi, version_nomina, tipo_nomina, fecha_pago,"
                                      " curp_trabajador, total_percepciones, total_deducciones)"
                                      " VALUES (?1, '1.2', 'O', ?2, ?3, ?4, ?5)");
        percepcion = *Sentencia::preparar(db,
                                          "INSERT INTO nomina_percepcion (uuid_cfdi, tipo_percepcion, concepto,"
                                          " importe_gravado, importe_exento) VALUES (?1, ?2, ?3, ?4, ?5)");
        deduccion = *Sentencia::preparar(db,
                                         "INSERT INTO nomina_deduccion (uuid_cfdi, tipo_deduccion, concepto, importe)"
                                         " VALUES (?1, ?2, ?3, ?4)");
    }

    // Runs a statement already bound and resets it for the next row. On failure the process exits,
    // and rows in a transaction not yet committed are lost with it. Callers bind each parameter
    // again for every row, nulls included, so that nothing rests on the values of the row before.
    static void correr(Sentencia& st) {
        if (auto r = st.ejecutar(); !r) {
            std::fprintf(stderr, "inserción: %s\n", r.error().c_str());
            std::exit(1);
        }
        (void)st.reiniciar();
    }

    void insertar_cfdi(const std::string& uuid, const char* tipo, const char* estatus, const std::string& fecha,
                       const std::string& emisor, const std::string& receptor, double subtotal, double total,
                       const char* moneda, double tc, const char* metodo, int folio) {
        auto& st = *cfdi;
        (void)st.vincular(1, uuid);
        (void)st.vincular(2, tipo);
        (void)st.vincular(3, estatus);
        (void)st.vincular(4, fecha);
        (void)st.vincular(5, emisor);
        (void)st.vincular(6, "NOMBRE DE " + emisor);
        (void)st.vincular(7, receptor);
        (void)st.vincular(8, "NOMBRE DE " + receptor);
        (void)st.vincular(9, subtotal);
        (void)st.vincular(10, total);
        (void)st.vincular(11, moneda);
        // The option is tested first, so plain data spends no draw here and its random sequence
        // stays as it was.
        if (variado && entre(1, 100) == 1)
            (void)st.vincular_nulo(12);
        else
            (void)st.vincular(12, tc);
        // Payment complements pass a null pointer, which is stored as SQL NULL and not as an empty
        // string.
        if (metodo) (void)st.vincular(13, metodo); else (void)st.vincular_nulo(13);
        (void)st.vincular(14, "A");
        (void)st.vincular(15, std::to_string(folio));
        correr(st);
    }

    // The arguments come as base and then importe, but the statement takes importe as parameter 5
    // and base as 6; swapping either side alone would exchange the two columns.
    void insertar_impuesto(const std::string& uuid, const char* tipo, const char* tr, double tasa, double base,
                           double importe) {
        auto& st = *impuesto;
        (void)st.vincular(1, uuid);
        (void)st.vincular(2, tipo);
        (void)st.vincular(3, tr);
        (void)st.vincular(4, tasa);
        (void)st.vincular(5, importe);
        (void)st.vincular(6, base);
        correr(st);
    }

    std::string fecha(int dia_del_periodo) {
        // Three calendar years, 2022 to 2024, days spread evenly.
        const int anio = 2022 + dia_del_periodo / 360;
        // Treats a year as 12 months of 30 days, so arguments from 0 to 1079 cover the three
        // years. Day 400 gives 2023, month 1 + 40 / 30 = 2 and day 1 + 400 % 28 = 9.
        const int mes = 1 + (dia_del_periodo % 360) / 30;
        // Wraps at 28 to be valid in February too. The dates therefore do not rise strictly: 27
        // gives 28 January and 28 gives 1 January.
        const int dia = 1 + dia_del_periodo % 28;
        char buf[32];
        if (variado)
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:00:00", anio, mes, dia, entre(8, 10));
        else
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", anio, mes, dia, entre(8, 19),
                          entre(0, 59), entre(0, 59));
        return buf;
    }

    // Row numbers start at 0 on each call, so a second call on the same database would produce the
    // same UUIDs again.
    void generar(int total) {
        preparar();
        // In varied data the UUID number is n times an odd constant modulo 2^32, which keeps
        // numbers distinct while mixing their order: row 1 starts with 9E3779B1 and row 2 with
        // 3C6EF362, so row 2 sorts first.
        for (int n = 0; n < total; ++n) {
            // Varied data numbers its UUIDs out of row order, so that an order by UUID and one
            // by row cannot pass for each other.
            const std::string uuid = uuid_de(variado ? static_cast<std::uint32_t>(n) * 2654435761u : static_cast<std::uint32_t>(n));
            // Hands the rows to the taxpayers in turn, so contribuyentes must be at least 1.
            const int k = n % contribuyentes;
            const std::string propio = k == 0 ? std::string(RFC) : rfc_de("TAX", k);
            // Spreads the rows over days 0 to 1079. The product needs 64 bits, as n * 1080 passes
            // the int range at about two million rows. Row 500000 of 1000000 falls on day 540,
            // that is 2023-07-09.
            const std::string f = fecha(static_cast<int>(static_cast<long long>(n) * 1080 / total));
            const char* estatus = entre(1, 100) <= 2 ? "Cancelado" : "Vigente";
            const int clase = entre(1, 100);
            if (clase <= 10) {  // payroll receipt issued to one of 150 employees
                // Withholds 12 %, rounded to cents: a salary of 10000 gives 1200 of ISR and a net
                // total of 8800.
                const double sueldo = monto(6000, 30000), isr = std::round(sueldo * 12) / 100;
                insertar_cfdi(uuid, "Nomina", estatus, f, propio, rfc_de("EMP", entre(1, 150)), sueldo, sueldo - isr,
                              "MXN", 1.0, "PUE", n);
                auto& st = *nomina;
                (void)st.vincular(1, uuid);
                (void)st.vincular(2, f.substr(0, 10));
                (void)st.vincular(3, "CURP" + std::to_string(n % 150));
                (void)st.vincular(4, sueldo);
                (void)st.vincular(5, isr);
                correr(st);
                // The first three shares add up to the salary. The fourth, used for varied data
                // alone, repeats code 001 with another 5 %: for 10000 the rows are 8000, 1000,
                // 1000 and 500.
                const std::pair<const char*, double> percepciones[] = {
                    {"001", sueldo * 0.8}, {"019", sueldo * 0.1}, {"029", sueldo * 0.1}, {"001", sueldo * 0.05}};
                for (const auto& [clave, imp] : std::span(percepciones).first(variado ? 4 : 3)) {
                    auto& p = *percepcion;
                    (void)p.vincular(1, uuid);
                    (void)p.vincular(2, clave);
                    (void)p.vincular(3, "Percepción");
                    (void)p.vincular(4, imp);
                    (void)p.vincular(5, 0.0);
                    correr(p);
                }
                const std::pair<const char*, double> deducciones[] = {{"002", isr}, {"001", sueldo * 0.03}};
                for (const auto& [clave, imp] : deducciones) {
                    auto& d = *deduccion;
                    (void)d.vincular(1, uuid);
                    (void)d.vincular(2, clave);
                    (void)d.vincular(3, "Deducción");
                    (void)d.vincular(4, imp);
                    correr(d);
                }
                insertar_concepto(uuid, 1, sueldo);
                continue;
            }
            // With no invoice waiting, the row falls through and becomes an invoice or credit
            // note, so payments start only once a PPD invoice exists.
            if (clase <= 17 && !ppd_pendientes.empty()) {  // payment complement of an earlier PPD invoice
                // Copies the pair before pop_back destroys it; a reference would dangle. The
                // newest pending invoice is taken first and leaves the queue, so it is settled by
                // one complement at most.
                const auto [doc, tot] = ppd_pendientes.back();
                ppd_pendientes.pop_back();
                insertar_cfdi(uuid, "Pago", estatus, f, propio, rfc_de("CLI", entre(1, 2000)), 0, 0, "XXX", 1.0,
                              nullptr, n);
                const int partes = entre(1, 2);
                double saldo = tot;
                for (int k = 1; k <= partes; ++k) {
                    // The last instalment takes whatever remains, so rounding cannot leave a
                    // balance. With 1160 in two parts, the first pays 580 and leaves 580, and the
                    // second pays that and leaves 0.
                    const double pagado = k == partes ? saldo : std::round(saldo * 50) / 100;
                    auto& st = *pago;
                    (void)st.vincular(1, uuid);
                    (void)st.vincular(2, doc);
                    (void)st.vincular(3, std::int64_t{k});
                    (void)st.vincular(4, saldo);
                    (void)st.vincular(5, pagado);
                    (void)st.vincular(6, saldo - pagado);
                    (void)st.vincular(7, f);
                    correr(st);
                    // Lowered after the insert, because the row stores the balance before the
                    // payment as well as the one after it.
                    saldo -= pagado;
                }
                insertar_concepto(uuid, 1, 0);
                continue;
            }
            // Invoice or credit note, issued (55 %) or received from one of 300 suppliers.
            const bool emitida = entre(1, 100) <= 55;
            const char* tipo = entre(1, 100) <= 4 ? "Egreso" : "Ingreso";
            const bool usd = entre(1, 100) <= 5;
            const double tc = usd ? monto(16.5, 20.5) : 1.0;
            const bool ppd = !emitida ? entre(1, 100) <= 10 : entre(1, 100) <= 25;
            const double subtotal = monto(100, 50000);
            struct Linea {
                const char* tipo;
                const char* tr;
                double tasa, base, importe;
            };
            // Collected first and inserted later, because the cfdi row needs the total that these
            // taxes determine and is written before them.
            std::vector<Linea> lineas;
            double traslados = 0, retenciones = 0;
            const int tasa = entre(1, 100);
            // Draws 1 to 80 mean 16 %, 81 to 88 mean 8 % and the rest 0; those above 95 are exempt
            // and also store rate and amount 0. A subtotal of 1000 with draw 85 bears 80 of IVA.
            const double t = tasa <= 80 ? 0.16 : tasa <= 88 ? 0.08 : 0.0;
            const bool exento = tasa > 95;
            const double iva = exento ? 0.0 : std::round(subtotal * t * 100) / 100;
            lineas.push_back({"IVA", "Traslado", exento ? 0.0 : t, subtotal, iva});
            traslados += iva;
            if (entre(1, 100) <= 15) {  // professional services: IVA and ISR withheld
                // For a subtotal of 1000 with 16 % IVA, 106.67 of IVA and 100 of ISR are withheld,
                // so the total is 1000 + 160 - 206.67 = 953.33.
                const double iva_ret = std::round(subtotal * 0.106667 * 100) / 100;
                const double isr_ret = std::round(subtotal * 0.10 * 100) / 100;
                lineas.push_back({"IVA", "Retencion", 0, 0, iva_ret});
                lineas.push_back({"ISR", "Retencion", 0, 0, isr_ret});
                retenciones += iva_ret + isr_ret;
            }
            if (variado && entre(1, 100) <= 5) {
                const double iva8 = std::round(subtotal * 0.08 * 100) / 100;
                lineas.push_back({"IVA", "Traslado", 0.08, subtotal, iva8});
                traslados += iva8;
            }
            if (entre(1, 100) <= 3) {
                const double ieps = std::round(subtotal * 0.08 * 100) / 100;
                lineas.push_back({"IEPS", "Traslado", 0.08, subtotal, ieps});
                traslados += ieps;
            }
            const double total = std::round((subtotal + traslados - retenciones) * 100) / 100;
            const std::string otro = emitida ? rfc_de("CLI", entre(1, 2000)) : rfc_de("PRV", entre(1, variado ? 40 : 300));
            // Issuer and receiver swap places with emitida, so the taxpayer of this row is on one
            // side of each invoice.
            insertar_cfdi(uuid, tipo, estatus, f, emitida ? propio : otro, emitida ? otro : propio, subtotal, total,
                          usd ? "USD" : "MXN", tc, ppd ? "PPD" : "PUE", n);
            for (const auto& l : lineas) insertar_impuesto(uuid, l.tipo, l.tr, l.tasa, l.base, l.importe);
            const int items = entre(1, 4);
            // Equal shares without rounding, so that the items add up to the subtotal apart from
            // floating-point error: 100 in three items stores 33.333... each.
            for (int k = 0; k < items; ++k) insertar_concepto(uuid, k + 1, subtotal / items);
            // Queues the total with taxes, the amount a payment has to cover. Credit notes marked
            // PPD stay out, so payments refer to Ingreso rows; invoices still queued at the end
            // remain unpaid.
            if (ppd && std::string(tipo) == "Ingreso") ppd_pendientes.emplace_back(uuid, total);
        }
    }

    // The quantity is fixed at 1, which is why the same amount serves as unit price and as line
    // amount; k only numbers the description.
    void insertar_concepto(const std::string& uuid, int k, double importe) {
        auto& st = *concepto;
        (void)st.vincular(1, uuid);
        (void)st.vincular(2, "Concepto " + std::to_string(k));
        (void)st.vincular(3, 1.0);
        (void)st.vincular(4, importe);
        (void)st.vincular(5, importe);
        correr(st);
    }
};

}  // namespace corvan::bench
