/* The yardstick for the workbooks: libxlsxwriter alone writing N rows of 17 columns (13 texts,
 * 4 numbers, as the line-item workbook has) in constant-memory mode, with nothing read from
 * anywhere. Prints the seconds taken and the peak resident memory.
 *
 *     bench_xlsx_solo OUT.xlsx ROWS */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <xlsxwriter.h>

/* Builds one workbook from pseudo-random values and reports its cost as a line of JSON. A table of
   counterparts is filled first, then the rows go out in a single ascending pass, and closing the
   workbook ends the timed stretch. Every value drawn comes from this one state, which starts from
   a fixed seed, so repeated runs of the same program write the same data; adding or removing a
   draw shifts all the values after it. */
static unsigned long long estado_azar = 20261217;
/* The state must never be zero: shifts and XORs of zero give zero again, and every later draw
   would be 0. */
static unsigned long long azar(void) { /* xorshift64 */
    estado_azar ^= estado_azar << 13;
    estado_azar ^= estado_azar >> 7;
    estado_azar ^= estado_azar << 17;
    return estado_azar;
}

/* A monotonic clock is unaffected by changes to the system date; only the difference between two
   readings means anything. */
static double ahora(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "uso: %s OUT.xlsx ROWS\n", argv[0]);
        return 64;
    }
    /* Text that is not a number gives 0, and the workbook then holds the header row alone. */
    const long filas = atol(argv[2]);
    static const char *titulos[17] = {"UUID", "Fecha", "Tipo", "Serie", "Folio", "RFC_Emisor", "Emisor",
                                      "RFC_Receptor", "Receptor", "Moneda", "Tipo_Cambio", "Clave_ProdServ",
                                      "Descripcion", "Cantidad", "Valor_Unitario", "Importe", "Descuento"};
    /* The clock starts before the workbook is opened, so filling the tables below is timed too. */
    const double inicio = ahora();
    /* In this mode libxlsxwriter keeps only the current row in memory and flushes it when a later
       one begins, so rows must be written in ascending order. */
    lxw_workbook_options op = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook *wb = workbook_new_opt(argv[1], &op);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Conceptos");
    lxw_format *moneda = workbook_add_format(wb);
    format_set_num_format(moneda, "#,##0.00");
    for (int c = 0; c < 17; c++) {
        worksheet_set_column(ws, c, c, 14, NULL);
        worksheet_write_string(ws, 0, c, titulos[c], NULL);
    }
    /* Values shaped like the generated CFDIs (bench/sembrar_cfdis.py): random counterparts out of
     * 3,000, eight products, random amounts, so that compressing them costs what it costs there. */
    static const char *giros[] = {"SERVICIOS", "COMERCIALIZADORA", "DISTRIBUIDORA", "CONSTRUCTORA", "TRANSPORTES",
                                  "ALIMENTOS", "PAPELERIA"};
    static const char *productos[][2] = {{"84111506", "Servicios de contabilidad"}, {"43211503", "Computadora portátil"},
                                         {"14111507", "Papel bond"}, {"78101802", "Flete nacional"},
                                         {"50202306", "Refrescos"}, {"80141600", "Publicidad en línea"},
                                         {"81112101", "Hospedaje de sitio web"},
                                         {"72151500", "Mantenimiento de aire acondicionado"}};
    /* Static storage keeps these 192,000 bytes off the stack. */
    static char rfcs[3000][16], nombres[3000][48];
    for (int k = 0; k < 3000; k++) {
        snprintf(rfcs[k], 16, "%c%c%c%02u%02u%02u%c%c%c", 'A' + (int)(azar() % 26), 'A' + (int)(azar() % 26),
                 'A' + (int)(azar() % 26), (unsigned)(azar() % 100), 1 + (unsigned)(azar() % 12),
                 1 + (unsigned)(azar() % 28), 'A' + (int)(azar() % 26), '0' + (int)(azar() % 10), 'A' + (int)(azar() % 26));
        /* Reads the code just written above: its first three letters go into the name, so the two
           columns agree. */
        snprintf(nombres[k], 48, "%s %.3s %s", giros[azar() % 7], rfcs[k], azar() % 2 ? "SA DE CV" : "S DE RL");
    }
    char uuid[48], fecha[16], folio[16];
    int otro = 0, prod = 0;
    for (long i = 1; i <= filas; i++) {
        /* Even rows reuse what the odd row before them drew: rows 1 and 2 share a UUID, date,
           folio and counterpart, row 3 draws anew. */
        if (i % 2 == 1) { /* about two items per CFDI */
            /* The last group is the row number in hexadecimal (row 27 ends in 00000000001B), which
               keeps the identifiers distinct whatever is drawn. */
            snprintf(uuid, sizeof uuid, "%08X-%04X-4%03X-A%03X-%012lX", (unsigned)azar(), (unsigned)(azar() & 0xFFFF),
                     (unsigned)(azar() & 0xFFF), (unsigned)(azar() & 0xFFF), i);
            snprintf(fecha, sizeof fecha, "%02u/%02u/%04u", 1 + (unsigned)(azar() % 28), 1 + (unsigned)(azar() % 12),
                     2022 + (unsigned)(azar() % 3));
            snprintf(folio, sizeof folio, "%u", (unsigned)(azar() % 100000));
            otro = (int)(azar() % 3000);
        }
        prod = (int)(azar() % 8);
        /* Quantities run from 1 to 20 and prices from 0.00 to 4999.99: a draw of 123456 becomes
           1234.56. */
        const double cantidad = 1 + (double)(azar() % 20), unitario = (double)(azar() % 500000) / 100;
        worksheet_write_string(ws, i, 0, uuid, NULL);
        worksheet_write_string(ws, i, 1, fecha, NULL);
        worksheet_write_string(ws, i, 2, azar() % 5 ? "Ingreso" : "Egreso", NULL);
        worksheet_write_string(ws, i, 3, "A", NULL);
        worksheet_write_string(ws, i, 4, folio, NULL);
        worksheet_write_string(ws, i, 5, "TAX010101AB1", NULL);
        worksheet_write_string(ws, i, 6, "CONTRIBUYENTE TAX010101AB1", NULL);
        worksheet_write_string(ws, i, 7, rfcs[otro], NULL);
        worksheet_write_string(ws, i, 8, nombres[otro], NULL);
        worksheet_write_string(ws, i, 9, azar() % 10 ? "MXN" : "USD", NULL);
        worksheet_write_number(ws, i, 10, 1, NULL);
        worksheet_write_string(ws, i, 11, productos[prod][0], NULL);
        worksheet_write_string(ws, i, 12, productos[prod][1], NULL);
        worksheet_write_number(ws, i, 13, cantidad, NULL);
        worksheet_write_number(ws, i, 14, unitario, moneda);
        worksheet_write_number(ws, i, 15, cantidad * unitario, moneda);
        worksheet_write_number(ws, i, 16, 0, moneda);
    }
    /* Closing assembles and compresses the file, so it has to come before the final clock reading. */
    const lxw_error e = workbook_close(wb);
    const double fin = ahora();
    struct rusage ru;
    /* Linux gives ru_maxrss in KiB, hence the division by 1024; it is the peak of the whole
       process. */
    getrusage(RUSAGE_SELF, &ru);
    printf("{\"filas\": %ld, \"segundos\": %.3f, \"pico_mib\": %.1f, \"error\": \"%s\"}\n", filas, fin - inicio,
           ru.ru_maxrss / 1024.0, e == LXW_NO_ERROR ? "" : lxw_strerror(e));
    return e == LXW_NO_ERROR ? 0 : 1;
}
