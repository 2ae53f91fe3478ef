/*
 * Kestrel Galaxy: the galaxies of the galaxy-sheet tool, painted at run time.
 *
 * A galaxy is painted from a state, a 31-bit number: the same state, size and
 * looks give the same pixels on every machine the library runs on (Linux on
 * x86-64 and arm64, Windows, WebAssembly), equal byte for byte to the cell
 * of that state in the tool's PNG files. Pixels are 8-bit R, G, B, A in that
 * order, not premultiplied; the background is fully transparent (0, 0, 0, 0).
 * The galaxies of the Hubble sequence (styles 5 to 15) are light: their
 * alpha follows their brightness, and normal alpha blending (or additive)
 * draws them over anything.
 *
 * Buffers belong to the caller: the library writes width * 4 bytes of each
 * of height rows, stride bytes apart, and nothing else; it keeps no pointer
 * after a call returns and allocates nothing the caller must free.
 *
 * Errors: every function that can fail returns a kg_status; KG_OK is 0. On
 * failure nothing is written to the caller's buffers and kg_last_error()
 * tells why. The library never exits, aborts on bad input, or prints.
 *
 * Threads: every function may be called from any thread. The painter behind
 * them is one per process, so calls that paint run one at a time (a lock
 * serialises them); paint from one thread for the best rate. kg_last_error()
 * is per thread.
 */
#ifndef KESTREL_GALAXY_H
#define KESTREL_GALAXY_H

#include <stddef.h>
#include <stdint.h>

/* The Windows DLL exports these; elsewhere a version script does. */
#if defined(_WIN32) && defined(KG_BUILDING_DLL)
#  define KG_API __declspec(dllexport)
#else
#  define KG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KG_VERSION_MAJOR 0
#define KG_VERSION_MINOR 1
#define KG_VERSION_PATCH 0

typedef enum kg_status {
    KG_OK = 0,
    KG_ERROR_NULL = 1,      /* a pointer the call needs is NULL */
    KG_ERROR_STRIDE = 2,    /* stride is less than width * 4 bytes */
    KG_ERROR_RANGE = 3,     /* a size, state, frame or sheet number out of its range */
    KG_ERROR_LOOKS = 4,     /* styles, hues, palette or dither that cannot be used */
    KG_ERROR_CAPACITY = 5,  /* the cells array is too short for the sheet */
    KG_ERROR_MEMORY = 6,    /* memory ran out */
    KG_ERROR_INTERNAL = 7   /* anything else; the message says what */
} kg_status;

/* Sizes in pixels, for a galaxy and for a sheet, are 1 to KG_MAX_SIZE. */
#define KG_MAX_SIZE 16384
/* States are 1 to KG_MAX_STATE. */
#define KG_MAX_STATE 2147483646
/* Spin animations have 2 to KG_MAX_SPIN_FRAMES frames. */
#define KG_MAX_SPIN_FRAMES 64
/* Sheets are numbered 1 to KG_MAX_SHEET_NUMBER. Sheet k is reached by
 * painting the k - 1 sheets before it, so its call takes k times as long as
 * the first sheet's, holding the lock all that time. */
#define KG_MAX_SHEET_NUMBER 64

/*
 * What galaxies may look like: the tool's Styles, Hues, Palette and Dither
 * settings, in their words. A NULL kg_looks, or NULL or "" in a field, is the
 * tool's default (any style, any hue, no palette). Palette files are not
 * read: give the colours themselves.
 */
typedef struct kg_looks {
    const char *styles;   /* "pale", "grey", "double", "spiral", "elliptical", "lenticular", "Sa" to "Sd",
                             "SBa" to "SBd", "irregular", 1 to 15, or "classic", "hubble", "all", separated by
                             commas */
    const char *hues;     /* "330-30" (degrees, wrapping), "240", or red, yellow, green, cyan, blue, magenta */
    const char *palette;  /* a built-in palette's name, "#RRGGBB ..." colours, or "auto:N" */
    int32_t dither;       /* with a palette: 0 the nearest colour, 1 a 4 x 4 ordered pattern */
} kg_looks;

/* A painted galaxy: its style (1 to 15, as the styles are numbered above) and base hue in degrees. */
typedef struct kg_galaxy_look {
    int32_t style;
    int32_t hue;
} kg_galaxy_look;

/* One cell of a sheet, as the tool's atlas data records it. */
typedef struct kg_cell {
    int32_t index;    /* row-major, from 0 */
    int32_t column;
    int32_t row;
    int32_t style;
    int32_t hue;
    int32_t state;    /* kg_paint_galaxy with this state paints the cell again */
} kg_cell;

/* A sheet: its size, the size of its cells (whole cells only; the rest stays
 * transparent), and which of the seed's sheets it is (1 the first, as the tool
 * paints them one after another with Sheets above 1; at most
 * KG_MAX_SHEET_NUMBER). */
typedef struct kg_sheet {
    int32_t width;
    int32_t height;
    int32_t cell_width;
    int32_t cell_height;
    int32_t number;
} kg_sheet;

/* The library's version, "0.1.0". */
KG_API const char *kg_version(void);

/* Why the calling thread's last call failed; "" before any failure. The text
 * stays until that thread's next failing call. */
KG_API const char *kg_last_error(void);

/* The state of the first galaxy the tool paints for that seed: a new galaxy
 * for every seed, reproducible. Any int32_t is a seed. */
KG_API int32_t kg_state_from_seed(int32_t seed);

/* Paints the galaxy of that state into a width x height RGBA buffer. look,
 * which may be NULL, receives its style and hue. */
KG_API kg_status kg_paint_galaxy(int32_t state, int32_t width, int32_t height, const kg_looks *looks,
                                 uint8_t *rgba, size_t stride, kg_galaxy_look *look);

/* Frame frame (0 to frames - 1) of the galaxy turning: turned clockwise by
 * frame * 360 / frames degrees, as the tool's spin strips hold it. Frame 0 is
 * the galaxy of kg_paint_galaxy. An auto:N palette is drawn from this frame. */
KG_API kg_status kg_paint_spin_frame(int32_t state, int32_t width, int32_t height, int32_t frame, int32_t frames,
                                     const kg_looks *looks, uint8_t *rgba, size_t stride);

/* The Hubble type of the galaxy that state paints with those looks: "E0" to
 * "E7" (the elliptical's flattening), "S0", "Sa" to "Sd", "SBa" to "SBd",
 * "Irr", or "" for a classic style. *kind receives a string that lives as
 * long as the library. Nothing is painted. */
KG_API kg_status kg_galaxy_kind(int32_t state, const kg_looks *looks, const char **kind);

/* The number of cells of a sheet, columns * rows; 0 when a size is out of range. */
KG_API int32_t kg_sheet_cell_count(const kg_sheet *sheet);

/* Paints the sheet of that seed as the tool writes its PNG file into a
 * sheet->width x sheet->height RGBA buffer. cells, which may be NULL, receives
 * kg_sheet_cell_count(sheet) cells in row-major order; capacity is its length. */
KG_API kg_status kg_paint_sheet(int32_t seed, const kg_sheet *sheet, const kg_looks *looks, uint8_t *rgba,
                                size_t stride, kg_cell *cells, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
