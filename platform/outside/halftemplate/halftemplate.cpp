// Stand-in for the outside halftone template library: turns 8-bit grey images (0 no ink, 255 full ink) into
// screens of 1, 2 or 4 bits a pixel.
//
// The screen is a 32 x 32 blue-noise threshold tile made by void-and-cluster ranking. A threshold tile decides
// each pixel from its grey and its position alone, so a uniform grey v gets exactly round((255 - v) x 1024 / 255)
// dots in every whole tile (the share the callers count on), a 127/128 checkerboard comes out half and half, a
// ramp has no trails from one region into the next, and the dots of a light grey keep their distance from each
// other.
//
// A dot is a pixel group with all its bits set; rows are ((width x bits + 31) / 32) x 4 bytes, first pixel in the
// high-order bits, padding bits 0; exactly height rows are written.
//
// With VELKOR_HALFTONE_RECORD naming a folder, every conversion also writes its grey input there as the next
// numbered file "grey-NNNNNN.bin": width and height (32-bit little-endian), then the width x height bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kTile = 32;
constexpr int kCells = kTile * kTile;

// The order in which the tile's cells take a dot (0 .. 1023), row by row, two lines a row. Made by void-and-cluster
// ranking on a torus with a Gaussian filter of sigma 1.5: a tenth of the cells from a fixed sequence relaxed until
// stable, those ranked from the tightest cluster downwards, then the others into the largest voids. Fixed here
// rather than worked out at each load: a job loads the library afresh and the ranking costs more than the job.
// clang-format off
constexpr std::array<uint16_t, kCells> kRank = {
     354,  247,  555,   66,  213,  788,  148,  756,  509,  194,  355,  910,  602,   74,  851,  441,
      43,  818,  267,  621,  478,  715,   80,  759,  911,   20,  797,  488, 1019,  280,  904,  701,
     943,  502,  734,  922,  612,  998,  376,   46,  652,  974,    7,  751,  487,  940,  321,  626,
     980,  154,  397,  933,  192,  865,  357,  162,  407,  633,  864,  331,   65,  651,  169,  563,
      44,  146,  424,  274,  110,  475,  293,  886,  423,  549,  835,  218,  390,  124,  725,  234,
     496,  739,  547,  669,   12,  445,  599,  953,  530,  271,  183,  589,  440,  776,  389,  819,
     322, 1009,  647,  805,  869,  545,  706,  165,  790,   98,  316,  645, 1021,  544,  814,   18,
     908,  301,  106, 1012,  315,  748,  246,  806,  107,  984,  717,  898,  126,  973,  251,  625,
     531,  749,  188,  365,   56,  227,  959,  628,  265,  946,  472,  718,   62,  204,  351,  662,
     426,  852,  212,  789,  500,  902,   53,  666,  334,  482,   60,  375,  538,  694,   79,  871,
     402,   11,  905,  461,  585,  766,  345,   40,  404,  583,  132,  892,  429,  856,  571,  988,
      97,  596,  370,  638,  138,  388,  558,  199,  840,  593,  770,  233,  844,  313,  474,  176,
     968,  604,  245,  687,  992,  144,  877,  498,  740,  830,  235,  618,  298,  747,  139,  250,
     514,  755,   30,  961,  275,  727,  994,  433,  934,  150,  414, 1005,   27,  580,  935,  729,
     290,  490,  785,  103,  294,  416,  659,  203,  985,   76,  374,  931,   25,  492,  952,  696,
     325,  932,  446,  825,  512,   69,  800,  305,    4,  710,  279,  636,  808,  209,  369,  100,
     824,  158,  384,  885,  542,  821,   21,  569,  312,  698,  526,  778,  193,  634,  382,   82,
     849,  202,  118,  684,  226,  601,  161,  661,  543,  893,  457,   94,  505,  708,  889,  646,
     536, 1017,  617,   58,  703,  238,  963,  454,  870,  143,  435, 1002,  332,  873,  760,  467,
     574,  655,  411,  917,  330,  971,  460,  834,  363,  189,  752,  960,  328,  152,  437,   38,
     723,  329,  208,  936,  480,  356,  733,   89,  783,  258,  664,   70,  565,  128,  266,   13,
    1013,  277,  780,   36,  554,  719,   99,  254, 1023,   71,  562,  249,  826,  613,  942,  260,
     125,  837,  428,  781,  120,  584,  178,  920,  399,  598,  895,  223,  712,  499,  927,  796,
     368,  136,  486,  860,  179,  381,  879,  616,  432,  691,  868,  395,   15,  519,  779,  403,
     975,  578,    5,  665,  273,  991,  650,  302,  507,    9,  349,  813,  958,  393,  642,  196,
     590,  731,  976,  637,  300,  761,  508,   22,  803,  311,  129,  648,  999,  215,   81,  672,
     491,  236,  915,  516,  823,  410,   54,  853,  689, 1018,  174,  448,   41,  284,  102,  896,
     449,   68,  243,  406,   55,  912,  164,  962,  220,  522,  925,  469,  738,  361,  901,  292,
     114,  745,  359,   96,  197,  737,  553,  151,  248,  757,  540,  654,  775,  561,  843,  699,
     306,  938,  521,  828,  686,  465,  592,  358,  657,  750,   47,  288,  167,  556,  795,  630,
     858,  452, 1011,  605,  890,  326,  964,  481,  371,  924,   87,  304,  982,  228,  470,  377,
     156,  784,  582,  198,  113,  986,  257,  845,   85,  398,  857,  606,  949,   33,  405,  191,
     314,   37,  685,  253,  439,   19,  631,  799,   64,  615,  420,  859,  145,  721,   51,  972,
     640,    3,  364,  875,  317,  720,  430,  147,  552, 1010,  201,  444,  692,  832,  511,  966,
     564,  786,  163,  529,  836,  702,  190,  283,  887,  735,  207,  506,  350,  622,  884,  517,
     270,  724, 1016,  483,  623,   26,  929,  793,  679,  291,  774,  121,  338,  256,   88,  663,
     232,  899,  346,  950,  116,  380,  978,  559,  453,  122,  995,  573,  804,  109,  413,  173,
     822,  438,  231,  140,  773,  548,  353,  214,  455,   59,  520,  923,  591,  997,  767,  385,
     495,   77,  594,  742,  268,  503,  816,   39,  341,  676,  272,   10,  945,  310,  744,  551,
     948,   84,  690,  907,  278,  839,  112,  644,  977,  861,  379,  726,    2,  476,  172,  867,
     693,  987,  419,   28,  883,  635,  160,  753,  600,  903,  765,  431,  639,  206,  919,   31,
     297,  595,  366,  518,   57,  434,  941,  528,  309,  171,  579,  241,  894,  307,  620,  104,
     809,  182,  299,  670,  462,  230, 1006,  412,   91,  211,  501,  137,  827,  372,  668,  473,
     716,  812,  187,  979,  614,  707,  200,  746,   24,  820,  673,  117,  417,  743,  939,  348,
     458,  577,  758,  926,   95,  829,  320,  539,  937,  791,  337, 1022,  541,   75,  866,  242,
     996,  101,  447,  855,  323,  123,  396,  888,  477,  352, 1004,  504,  841,   48,  523,  255,
      14,  850,  119,  532,  360,  609,   45,  704,  262,  586,   42,  713,  186,  611,  425,  130,
     347,  566,  653,   16,  763,  951,  587,  263,  656,   83,  771,  287,  610,  210,  675, 1020,
     643,  401,  259,  983,  168,  732,  954,  471,  131,  847,  422,  897,  303,  957,  782,  515,
     913,  754,  276,  418,  229,  494,   49,  792,  967,  222,  442,  153,  955,  367,  874,  149,
     319,  914,  678,  489,  787,  427,  205,  881,  373,  632,  219,  493,  671,   23,  261,  683,
      63,  177,  878, 1015,  681,  831,  362,  166,  537,  624,  900,  722,  546,   67,  762,  485,
     801,  185,   90,  862,   35,  295,  560,  677,    6,  990,  768,   93,  833,  391,  557,  989,
     459,  335,  527,   78,  157,  575,  909,  705,  408,    8,  336,  115,  817,  415,  239,  581,
     965,  443,  568,  343,  627, 1014,  108,  802,  282,  524,  342,  175,  597,  916,  142,  217,
     854,  711,  811,  629,  456,  318,   92,  269, 1007,  846,  513,  649,  296,  993,  695,   32,
     286,  736,  928,  244,  714,  386,  906,  466,  159,  872,  660,  956,  451,  308,  794,  641,
     383,    1,  289,  195,  863,  947,  741,  497,  181,  674,  252,  918,  170,  479,  880,  135,
     533,  392,   52,  815,  155,  535,  221,  730,  608,  400,   50,  237,  728,   34,  510,  111,
     921,  588,  981,  409,  667,   29,  387,  607,  807,   61,  436,  764,   73,  603,  339,  658,
    1001,  180,  619,  464,  970,   17,  842,  333,   86, 1003,  798,  550,  876,  394, 1008,  769,
     240,  484,  141,  777,  534,  224,  838,  127,  969,  340,  576,  944,  378,  848,  216,  810,
     105,  772,  882,  324,  682,  421,  570,  930,  264,  700,  463,  134,  281,  680,  184,  572,
     344,  697,  891,   72,  327, 1000,  567,  285,  468,  688,  225,  133,  709,  525,    0,  450,
};
// clang-format on

void Record(const unsigned char* grey, int width, int height)
{
    const char* folder = std::getenv("VELKOR_HALFTONE_RECORD");
    if (!folder || !*folder) return;
    char path[4096];
    for (int n = 1; n < 1000000; ++n) {
        std::snprintf(path, sizeof path, "%s/grey-%06d.bin", folder, n);
        struct stat st
        {
        };
        if (stat(path, &st) != 0) break;
    }
    FILE* f = std::fopen(path, "wbx");
    if (!f) return;
    const uint8_t head[8] = {uint8_t(width),  uint8_t(width >> 8),  uint8_t(width >> 16),  uint8_t(width >> 24),
                             uint8_t(height), uint8_t(height >> 8), uint8_t(height >> 16), uint8_t(height >> 24)};
    std::fwrite(head, 1, sizeof head, f);
    std::fwrite(grey, 1, size_t(width) * size_t(height), f);
    std::fclose(f);
}

int Convert(const unsigned char* grey, unsigned char* out, int width, int height, int bits)
{
    if (!grey || !out || width <= 0 || height <= 0) return 0;
    Record(grey, width, height);
    const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    const unsigned group = (1u << bits) - 1;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = out + size_t(y) * stride;
        std::memset(row, 0, stride);
        const unsigned char* src = grey + size_t(y) * size_t(width);
        const uint16_t* ranks = kRank.data() + (y % kTile) * kTile;
        for (int x = 0; x < width; ++x) {
            // Dots in this cell's tile for the grey: rank below (255 - v) x 1024 / 255, rounded.
            const int dots = ((255 - src[x]) * kCells * 2 + 255) / 510;
            if (ranks[x % kTile] >= dots) continue;
            const size_t bit = size_t(x) * size_t(bits);
            row[bit / 8] |= uint8_t(group << (8 - bits - bit % 8));
        }
    }
    return 1;
}

} // namespace

EXPORT int jfnjifhwowo0()
{
    return 1;
}
EXPORT int jfnjifhwowo1(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert(grey, out, width, height, 1);
}
EXPORT int jfnjifhwowo2(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert(grey, out, width, height, 2);
}
EXPORT int jfnjifhwowo3(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert(grey, out, width, height, 4);
}
EXPORT int jfnjifhwowo4()
{
    return 1;
}
